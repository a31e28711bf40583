#pragma once
// Records every run of the game scene as a replay: from the frame the start button's tap began to the
// game over, each frame's input (after the runtime quantized it), a digest bit per frame and a checkpoint
// every 60th frame; at the end the score, fuel and world hash. A finished run goes to the sink, which
// packs and stores it away from the frame (ReplayStore). Recording costs a copy of the frame's input and
// a few hashes; a steady frame allocates nothing.
//
//   rt.addSystem<replay::RunRecorder>(rt, [&](replay::RecordedRun run) { store.add(std::move(run)); });

#include "platform/scene/Runtime.h"
#include "platform/scene/System.h"
#include "replay/ReplayFile.h"

#include <functional>
#include <vector>

namespace sk {
class GameController;
}

namespace sk::replay {

/// A finished run, not packed yet.
struct RecordedRun {
    FileHeader header;
    std::vector<std::uint8_t> inputs, digestBits, checkpoints;
    /// The replay file's bytes (packs the payload: a few milliseconds for a long run).
    std::vector<std::uint8_t> file() const { return writeFile(header, inputs, digestBits, checkpoints); }
};

class RunRecorder : public System {
public:
    using Sink = std::function<void(RecordedRun)>;
    RunRecorder(Runtime& rt, Sink sink);
    ~RunRecorder() override;
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

    /// True from the start button's press to the game over.
    bool recording() const { return m_state == State::Running; }
    /// The longest tap (or key press) before the start that is kept: a longer one is not recorded.
    static constexpr std::size_t kMaxLeadTap = 600;

private:
    enum class State { Idle, Menu, Running };
    struct Pending {
        FrameInput frame;
        bool bit = false;
    };
    void sceneLoaded(const std::string& name);
    void captureFrame();
    void endFrame();
    void beginRun();
    void addCheckpoint(std::uint32_t frame);
    void finishRun();
    void abandon(const char* why);

    Runtime& m_rt;
    Sink m_sink;
    std::uint64_t m_subscription = 0;
    State m_state = State::Idle;
    ObjectRef m_controller;
    ObjectRef m_car;
    bool m_wasAnimating = false;
    std::uint32_t m_sceneFrames = 0; ///< frames of the game scene before the run, pauses not counted
    std::vector<Pending> m_tap;      ///< frames of the interaction under way in the menu
    std::uint32_t m_tapStart = 0;
    bool m_tapTooLong = false;
    FrameInput m_current;
    RecordedRun m_run;
    InputEncoder m_encoder;
    std::uint32_t m_frames = 0; ///< recorded frames of the run
    std::uint32_t m_nextCheckpointAt = 0;
    std::uint32_t m_lastCheckpoint = 0;
    std::uint32_t m_checkpointCount = 0;
    std::vector<std::uint8_t> m_checkpointBytes;
    Checkpoint m_checkpoint;
};

} // namespace sk::replay
