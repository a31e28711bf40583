#pragma once
// A line of text typed by the player, for the few places that take one (the player's name on the
// leaderboard). A place that wants text starts an entry; the front-end sees active() and feeds it from
// its keyboard (the desktop's text input events, a phone browser's own text box) until it is submitted
// or cancelled. A runtime service, main thread only. Typed text never reaches the game's input state,
// so it is no part of a run.

#include <cstddef>
#include <string>
#include <string_view>

namespace sk {

class TextEntry {
public:
    enum class State { Idle, Editing, Submitted, Cancelled };

    /// Starts editing `initial`; at most `maxCodePoints` characters are kept.
    void start(std::string initial, size_t maxCodePoints);
    /// Ends the entry (whatever its state) without a result.
    void stop() { m_state = State::Idle; }
    bool active() const { return m_state == State::Editing; }
    State state() const { return m_state; }
    const std::string& text() const { return m_text; }
    /// Times start() was called: a front-end that asks for the whole line at once asks once per entry.
    unsigned serial() const { return m_serial; }

    // Front-end side ---------------------------------------------------------------------------------
    /// Appends typed UTF-8 text (control characters are dropped; past the limit nothing is added).
    void type(std::string_view utf8);
    /// Removes the last character.
    void backspace();
    /// Replaces the whole line (a text box of the front-end's own).
    void setText(std::string_view utf8);
    void submit();
    void cancel();

private:
    size_t codePoints() const;
    State m_state = State::Idle;
    std::string m_text;
    size_t m_max = 0;
    unsigned m_serial = 0;
};

} // namespace sk
