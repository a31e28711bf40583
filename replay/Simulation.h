#pragma once
// Playing a replay: a runtime that runs the game scene as the game does but with nothing of the device
// (no window, no sound device, no files, no network), and the input source that feeds it a replay's
// frames and checks each one against the recording.
//
//   auto rt = makeSimulation(data.header);
//   ReplayPlayer player(std::move(data));
//   player.attach(*rt);
//   while (!player.done()) { rt->step(player.frameTime()); player.afterFrame(); }
//   VerifyResult r = player.result();

#include "platform/audio/AudioOutput.h"
#include "platform/scene/Runtime.h"
#include "replay/Replay.h"
#include "replay/ReplayFile.h"

#include <memory>
#include <string>
#include <vector>

namespace sk::replay {

struct SimulationOptions {
    bool drawing = false;               ///< rasterise frames (for --capture or a window)
    std::unique_ptr<AudioOutput> audio; ///< none: silence
};

/// A runtime with the engine systems the run uses, an in-memory preference store, the host activity's
/// stand-in without files and an ad engine that asks no server (no consent is stored), and the game scene
/// registered. The screen is the replay's.
std::unique_ptr<Runtime> makeSimulation(const FileHeader& header, SimulationOptions options = {});

class ReplayPlayer : public InputSource {
public:
    explicit ReplayPlayer(ReplayData data);
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;
    ~ReplayPlayer() override;

    /// Puts the generator in the recorded state, loads the game scene and feeds the runtime from now on.
    void attach(Runtime& rt);
    float frameTime() const { return m_data.header.frameTime; }
    /// Checks the frame that just ran; call after every step.
    void afterFrame();
    bool done() const { return m_done; }
    /// Frames stepped so far, lead-in included.
    std::uint64_t stepped() const { return m_index; }
    VerifyResult result() const { return m_result; }

    void sample(InputState& state, int64_t frame, double time, Vec2 screen) override;

private:
    void differs(std::uint32_t frame, std::string what);
    void finish();

    ReplayData m_data;
    Runtime* m_rt = nullptr;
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
