/*
 * Turns play of the game scene into a RecordedRun, driven by the runtime's frame callbacks: the
 * input stage copies a frame's input, the end of the frame digests what came of it. Loading the
 * scene moves the state from Idle to Menu, the controller's isAnimate turning true moves it to
 * Running, and a game over or abandon() returns it to Idle. A start is noticed only when the frame
 * that caused it ends, so the menu holds the current tap's frames aside and beginRun() encodes
 * them late. From then on the encoder and m_frames advance together, one frame each.
 */
#include "replay/RunRecorder.h"

#include "gameplay/GameController.h"
#include "replay/Replay.h"
#include "replay/RunDigest.h"
#include "scenes/Tarrowind.h"

namespace sk::replay {

namespace {

/// Nothing held, pressed or released: the menu's state does not depend on such a frame's input.
bool idle(const InputFrame& f) {
    if (f.pointerHeld || f.pointerPressed || f.pointerReleased || f.touchCount > 0) {
        return false;
    }
    for (std::uint8_t k : f.keys) {
        if (k != 0) {
            return false;
        }
    }
    return true;
}

/// A run's share of the buffers, reserved when it begins so that its frames do not grow them (about two
/// minutes of input that changes every frame).
constexpr std::size_t kInputReserve = 64 * 1024;
constexpr std::size_t kCheckpointReserve = 16 * 1024;

} // namespace

// m_run is declared before m_encoder, so the input buffer exists by the time the encoder is handed
// it.
RunRecorder::RunRecorder(Runtime& rt, Sink sink)
    : m_rt(rt), m_sink(std::move(sink)), m_encoder(m_run.inputs) {
    m_tap.reserve(kMaxLeadTap);
    m_checkpoint.objects.reserve(256);
    m_subscription = rt.onSceneLoaded([this](const std::string& name) { sceneLoaded(name); });
}

RunRecorder::~RunRecorder() {
    // The callback captured `this`, so it has to be gone before the recorder is.
    m_rt.removeSceneLoaded(m_subscription);
}

void RunRecorder::sceneLoaded(const std::string& name) {
    // Reloading the game scene in mid-run passes through here first: the old run is dropped, then
    // the same call starts watching the menu of the new scene.
    if (m_state == State::Running) {
        abandon("the scene was left before the game over");
    }
    m_state = State::Idle;
    if (name != kTarrowindScene) {
        return;
    }
    SceneObject* gc = m_rt.find(GameController::ObjectName);
    SceneObject* car = m_rt.find("PlayerCar");
    if (!gc || !car) {
        return;
    }
    m_controller = gc->ref();
    m_car = car->ref();
    m_state = State::Menu;
    m_wasAnimating = false;
    m_sceneFrames = 0;
    m_tap.clear();
    m_tapTooLong = false;
    // Taken at the load and not at the start button, because playback begins at the load too and
    // goes through the lead-in frames before the run.
    const Random::State g = m_rt.random().state();
    m_run = RecordedRun{};
    for (std::size_t i = 0; i < 4; ++i) {
        m_run.header.generator[i] = g[i];
    }
    carriedState(m_run.header.carriedScore, m_run.header.carriedFuel, m_run.header.carriedFlags);
}

void RunRecorder::onStage(FrameStage stage) {
    if (m_state == State::Idle) {
        return;
    }
    if (stage == FrameStage::Input) {
        captureFrame();
    } else if (stage == FrameStage::EndOfFrame) {
        endFrame();
    }
}

void RunRecorder::onPausedFrame() {
    if (m_state == State::Running) {
        endFrame();
    }
    // A paused frame runs nothing of the menu: the lead-in counts only the frames that ran.
}

void RunRecorder::captureFrame() {
    m_current.input = m_rt.input().capture();
    m_current.paused = m_rt.paused();
    if (m_state == State::Running) {
        const Time& t = m_rt.time();
        // Playback steps every frame by the header's single frame time, so even the smallest
        // change makes the run impossible to repeat; hence the exact comparison. abandon() leaves
        // the state Idle, so the end of this frame is ignored as well.
        if (t.unscaledDeltaTime != m_run.header.frameTime || t.timeScale != 1.f) {
            abandon("the frame time changed during the run");
            return;
        }
        // The header holds whole pixels. A width of 800.5 was stored as 800 and therefore ends the
        // recording at the next frame.
        const Vec2 screen = m_rt.screenSize();
        if (screen.x != static_cast<float>(m_run.header.screenW) ||
            screen.y != static_cast<float>(m_run.header.screenH)) {
            abandon("the screen changed size during the run");
            return;
        }
        m_encoder.add(m_current);
    }
}

void RunRecorder::endFrame() {
    if (m_state == State::Menu) {
        if (m_current.paused) {
            return;
        }
        // The frames of the interaction under way: a start button's tap, from its press.
        if (idle(m_current.input)) {
            // An idle frame closes the interaction, so only an unbroken stretch of input leading
            // up to the start is kept. With a press on scene frame 40 and the start on its release
            // at 42, m_tapStart is 40 and the run's frame 0 is the press.
            m_tap.clear();
            m_tapTooLong = false;
        } else {
            if (m_tap.empty()) {
                m_tapStart = m_sceneFrames;
            }
            if (m_tap.size() < kMaxLeadTap) {
                // The digest bit has to be taken now: when the run begins, the state this frame
                // left behind is already overwritten.
                m_tap.push_back({m_current, frameDigestBit(m_rt, m_car)});
            } else {
                m_tapTooLong = true;
            }
        }
        ++m_sceneFrames;
        const GameController* gc =
            m_controller.tryGet() ? m_controller.tryGet()->getComponent<GameController>() : nullptr;
        const bool animating = gc && gc->isAnimate;
        // Only the change to animating starts a run, and it is tested after the frame joined
        // m_tap, so the starting frame is among those beginRun() encodes.
        if (animating && !m_wasAnimating) {
            beginRun();
        }
        m_wasAnimating = animating;
        return;
    }
    // Running.
    const std::uint32_t i = m_frames++;
    if (frameDigestBit(m_rt, m_car)) {
        m_run.digestBits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    }
    // digestBits keeps a zeroed byte ready for the next frame. Frame 7 sets the top bit of byte 0,
    // then byte 1 is added for frame 8.
    if ((i + 1) % 8 == 0) {
        m_run.digestBits.push_back(0);
    }
    const GameController* gc =
        m_controller.tryGet() ? m_controller.tryGet()->getComponent<GameController>() : nullptr;
    if (!gc) {
        abandon("the game controller went away");
        return;
    }
    // Tested before the length limit, so a run whose game over falls exactly on frame kMaxFrames
    // is still kept.
    if (gc->gameOverShown()) {
        finishRun();
        return;
    }
    if (i == m_nextCheckpointAt) {
        addCheckpoint(i);
        m_nextCheckpointAt += kCheckpointEvery;
    }
    if (m_frames >= kMaxFrames) {
        abandon("the run is longer than a replay holds");
    }
}

void RunRecorder::beginRun() {
    // Without the whole tap, playback could not press the start button. The state becomes Idle, so
    // nothing is recorded until the scene is loaded again.
    if (m_tap.empty() || m_tapTooLong) {
        m_rt.log().write("replay: the run's start could not be recorded; this run is not kept");
        m_state = State::Idle;
        return;
    }
    const Vec2 screen = m_rt.screenSize();
    if (screen.x < 1 || screen.y < 1 || screen.x > kMaxScreenSide || screen.y > kMaxScreenSide) {
        m_rt.log().write("replay: the screen's size cannot be recorded; this run is not kept");
        m_state = State::Idle;
        return;
    }
    m_run.header.screenW = static_cast<int>(screen.x);
    m_run.header.screenH = static_cast<int>(screen.y);
    m_state = State::Running;
    m_run.header.leadIn = m_tapStart;
    m_run.header.frameTime = m_rt.time().unscaledDeltaTime;
    m_run.header.simulationVersion = simulationVersion();
    m_run.inputs.clear();
    m_run.inputs.reserve(kInputReserve);
    m_run.digestBits.clear();
    m_run.digestBits.reserve(kInputReserve / 8);
    m_run.digestBits.push_back(0);
    m_checkpointBytes.clear();
    m_checkpointBytes.reserve(kCheckpointReserve);
    m_encoder.reset(m_run.inputs);
    m_frames = 0;
    m_checkpointCount = 0;
    m_lastCheckpoint = 0;
    // The tap's frames so far are the run's first frames; the last of them pressed the start button.
    for (const Pending& p : m_tap) {
        m_encoder.add(p.frame);
        const std::uint32_t i = m_frames++;
        if (p.bit) {
            m_run.digestBits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        if ((i + 1) % 8 == 0) {
            m_run.digestBits.push_back(0);
        }
    }
    m_tap.clear();
    // The world now stands as the last tap frame left it, so this checkpoint carries that frame's
    // number. After a tap of 3 frames it is frame 2, and the next one falls kCheckpointEvery
    // frames later.
    addCheckpoint(m_frames - 1);
    m_nextCheckpointAt = m_frames - 1 + kCheckpointEvery;
}

void RunRecorder::addCheckpoint(std::uint32_t frame) {
    m_checkpoint.frame = frame;
    m_checkpoint.worldHash = worldHash(m_rt);
    m_checkpoint.score = runScore();
    m_checkpoint.fuel = runFuel();
    movingObjectDigests(m_rt, m_checkpoint.objects);
    appendCheckpoint(m_checkpoint, m_checkpointCount == 0 ? 0 : m_lastCheckpoint, m_checkpointBytes);
    m_lastCheckpoint = frame;
    ++m_checkpointCount;
}

void RunRecorder::finishRun() {
    const std::uint32_t last = m_frames - 1;
    // endFrame() returns at the game over before its periodic checkpoint, so the last frame gets
    // its own here.
    if (m_checkpointCount == 0 || m_lastCheckpoint != last) {
        addCheckpoint(last);
    }
    m_encoder.flush();
    if (m_frames % 8 == 0) {
        m_run.digestBits.pop_back(); // the byte started for a frame that never came
    }
    FileHeader& h = m_run.header;
    h.frames = m_frames;
    h.score = runScore();
    h.fuel = runFuel();
    h.worldHash = worldHash(m_rt);
    h.runId = newRunId();
    std::vector<std::uint8_t> checkpoints;
    std::vector<std::uint8_t> count;
    {
        // The count goes in front of the checkpoints but is known only now. It is written seven
        // bits at a time, lowest first, with the high bit set while more follow: 300 becomes AC
        // 02.
        std::uint64_t v = m_checkpointCount;
        while (v >= 0x80) {
            count.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        count.push_back(static_cast<std::uint8_t>(v));
    }
    checkpoints.reserve(count.size() + m_checkpointBytes.size());
    checkpoints.insert(checkpoints.end(), count.begin(), count.end());
    checkpoints.insert(checkpoints.end(), m_checkpointBytes.begin(), m_checkpointBytes.end());
    m_run.checkpoints = std::move(checkpoints);
    // Recorder and encoder are back on a fresh, empty run before the sink is called, so a scene
    // load started by the sink is not mistaken for an abandoned run.
    m_state = State::Idle;
    RecordedRun run = std::move(m_run);
    m_run = RecordedRun{};
    m_encoder.reset(m_run.inputs);
    if (m_sink) {
        m_sink(std::move(run));
    }
}

// The sink is not called. What was recorded stays in m_run until the next load of the game scene
// replaces it.
void RunRecorder::abandon(const char* why) {
    m_rt.log().write(std::string("replay: ") + why + "; this run is not kept");
    m_state = State::Idle;
    m_encoder.reset(m_run.inputs);
}

} // namespace sk::replay
