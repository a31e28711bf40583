#pragma once
// A timeline of tilt, taps and keys, shared by tests and headless runs. One event per line:
//
//   <when> <command> [arguments]      # comment
//
// <when> is a frame number ("f120", or a bare integer) or a time in seconds ("2.5s").
// Commands:
//   tilt X Y Z        set the acceleration (in g) until the next tilt
//   tap X Y           press the pointer at this frame, release it on the next frame
//   tap @NAME         the same where the object of that name is on the screen (a button or widget, or a
//                     drawn object), wherever the screen's shape puts it; the front-end gives the locator
//                     that finds it, and nothing is pressed when it finds nothing
//   down @NAME        likewise
//   down X Y | move X Y | up X Y     pointer press, drag, release
//   key NAME          key down this frame, up on the next ("Escape", "P", "G", ...)
//   keydown NAME | keyup NAME
//   quit              ask the app to quit
// X and Y are pixels from the bottom-left corner, or percentages of the screen ("50%").

#include "platform/input/InputState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sk {

class ScriptedInput : public InputSource {
public:
    struct Event {
        bool atTime = false; ///< when true `time` counts, otherwise `frame`
        int64_t frame = 0;
        double time = 0;
        std::string command;
        std::vector<std::string> args;
    };

    ScriptedInput() = default;
    /// Parses a script; a malformed line raises ConfigurationError naming the line.
    static ScriptedInput parse(std::string_view text);
    /// The largest script file read: a long scripted session is a few hundred kilobytes.
    static constexpr uint64_t kMaxFileBytes = uint64_t{16} << 20;
    /// Reads and parses a script file; raises IoError with the reason when it cannot be read, is not a
    /// regular file (a FIFO, /dev/zero) or is larger than kMaxFileBytes.
    static ScriptedInput load(const std::string& path);

    /// Adds an event programmatically (tests).
    ScriptedInput& at(int64_t frame, std::string command, std::vector<std::string> args = {});
    ScriptedInput& atTime(double seconds, std::string command, std::vector<std::string> args = {});

    /// Finds where a named target is on the screen, in pixels from the bottom-left corner ("tap @NAME").
    using Locator = std::function<std::optional<Vec2>(std::string_view name)>;
    void setLocator(Locator locate) { m_locate = std::move(locate); }

    void sample(InputState& state, int64_t frame, double time, Vec2 screen) override;
    bool wantsQuit() const override { return m_quit; }
    const std::vector<Event>& events() const { return m_events; }

private:
    void apply(const Event& e, InputState& state, Vec2 screen);
    std::vector<Event> m_events;
    std::vector<bool> m_done;
    bool m_quit = false;
    bool m_releasePointer = false;
    std::vector<Key> m_releaseKeys;
    Locator m_locate;
};

} // namespace sk
