#pragma once
// Playing a replay: a runtime that runs the game scene as the game does but with nothing of the device
// (no window, no sound device, no files, no network), and the input source that feeds it a replay's
// frames and checks each one against the recording.
//
//   VerifyResult refusal;
//   std::optional<ReplayData> data = openReplay(bytes, budget, refusal);
//   auto rt = makeSimulation(data->header);
//   ReplayPlayer player(std::move(*data));
//   player.attach(*rt);                 // from now on every frame of rt is checked as it ends
//   while (!player.done()) { rt->step(player.frameTime()); }
//   VerifyResult r = player.result();

#include "platform/audio/AudioOutput.h"
#include "platform/scene/Runtime.h"
#include "replay/Replay.h"
#include "replay/ReplayFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sk::replay {

struct SimulationOptions {
    bool drawing = false; ///< rasterise frames (for --capture or a window)
    /// Where the mix goes (made once the runtime exists); none: silence.
    std::function<std::unique_ptr<AudioOutput>(Runtime&)> audio;
};

/// A runtime with the engine systems the run uses, an in-memory preference store, the host activity's
/// stand-in without files and an ad engine that asks no server (no consent is stored), and the game scene
/// registered. The screen is the replay's.
std::unique_ptr<Runtime> makeSimulation(const FileHeader& header, SimulationOptions options = {});

/// Reads and checks a replay for playing (format, checksum, this build's simulation version, the budget
/// in frames); nullopt with `refusal` set (its status and line) when it cannot be played.
std::optional<ReplayData> openReplay(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget,
                                     VerifyResult& refusal);

class ReplayPlayer : public InputSource {
public:
    explicit ReplayPlayer(ReplayData data);
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;
    ~ReplayPlayer() override;

    /// Puts the generator in the recorded state, loads the game scene, feeds the runtime from now on and
    /// checks each of its frames as it ends.
    void attach(Runtime& rt, bool quitWhenDone = false);
    float frameTime() const { return m_data.header.frameTime; }
    /// Frames the replay plays, lead-in included.
    std::uint64_t length() const {
        return static_cast<std::uint64_t>(m_data.header.leadIn) + m_data.header.frames;
    }
    /// Checks the frame that just ran (the runtime calls it at the end of every frame).
    void afterFrame();
    bool done() const { return m_done; }
    /// Frames stepped so far, lead-in included.
    std::uint64_t stepped() const { return m_index; }
    VerifyResult result() const { return m_result; }

    void sample(InputState& state, int64_t frame, double time, Vec2 screen) override;

private:
    class Check;
    void differs(std::uint32_t frame, std::string what);
    void finish();

    ReplayData m_data;
    Runtime* m_rt = nullptr;
    Check* m_check = nullptr;
    ObjectRef m_car;
    std::uint64_t m_index = 0; ///< frames stepped, lead-in included
    std::size_t m_nextCheckpoint = 0;
    int m_firstBadBit = -1; ///< run frame (0-based) whose digest bit first differed
    bool m_done = false;
    VerifyResult m_result;
    std::vector<std::uint8_t> m_digests;
    std::vector<std::string> m_names;
};

/// The first line of every result: "replay: score S, frames F, world hash H".
std::string resultPrefix(std::int64_t score, std::uint32_t frames, std::uint64_t worldHash);

} // namespace sk::replay
