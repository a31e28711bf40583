/*
 * Plays a recorded run in a runtime cut off from the device and compares it with the recording.
 * attach() makes the player the runtime's input source and adds a system that calls afterFrame(),
 * so a step takes its input from sample() and ends in a check. Both work from m_index, which moves
 * on only in afterFrame(). Lead-in frames get empty input and no check; run frames are compared by
 * digest bit, at checkpoints by value, and at the end against the header's totals. The first
 * verdict sets m_done, and later frames are not compared.
 */
#include "replay/Simulation.h"

#include "ads/engine/AdEngine.h"
#include "platform/audio/AudioMixer.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "platform/services/Screen.h"
#include "platform/tween/TweenSystem.h"
#include "platform/ui/UiSystem.h"
#include "replay/RunDigest.h"
#include "scenes/GameAssets.h"
#include "scenes/Tarrowind.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace sk::replay {

namespace {

/// The generated art and sound, made once per process and shared read-only by every simulation: the
/// run needs their counts and clips, and making them takes about half a second.
std::shared_ptr<GameAssets> sharedAssets() {
    static std::once_flag once;
    static std::shared_ptr<GameAssets> assets;
    // Simulations starting at once on several threads wait here for the one that generates. If
    // generating throws, the flag stays unset and the next caller tries again.
    std::call_once(once, [] {
        auto a = std::make_shared<GameAssets>();
        a->art = ArtBank::generate(1);
        a->sound = SoundBank::generate(1);
        assets = std::move(a);
    });
    return assets;
}

// Reads the bits as RunRecorder packs them, lowest bit first: frame 10 is bit 2 of byte 1. The
// caller makes sure that byte exists.
bool bitOf(const std::vector<std::uint8_t>& bits, std::uint32_t i) {
    return (bits[i / 8] >> (i % 8)) & 1u;
}

} // namespace

std::unique_ptr<Runtime> makeSimulation(const FileHeader& header, SimulationOptions options) {
    RuntimeOptions ro;
    // ReplayPlayer::attach() replaces the generator's state with the recorded one, so this seed
    // does not decide how a replay plays.
    ro.seed = 1;
    ro.screenWidth = header.screenW;
    ro.screenHeight = header.screenH;
    ro.echoLog = false;
    auto rt = std::make_unique<Runtime>(ro);
    // Keeps the environment variables of the machine from changing how the run plays.
    rt->settings().useEnvironment(false);
    rt->settings().set("app.open-urls", "false");
    rt->settings().set("net.reachability", "none");
    rt->setService<Application>(std::make_shared<Application>(*rt));
    rt->setService<PreferenceStore>(std::make_shared<MemoryPreferenceStore>());
    rt->setService<Screen>(std::make_shared<Screen>(*rt));
    installDesktopActivity(*rt, ""); // in memory only
    rt->setService<GameAssets>(sharedAssets());
    // The systems the run's frames go through, in the order the front-ends add them.
    rt->addSystem<TweenSystem>(*rt);
    rt->addSystem<PhysicsSystem>(*rt);
    // Added even when nothing is drawn, so the frames pass through the same systems either way.
    rt->addSystem<RenderSystem>(*rt).setDrawingEnabled(options.drawing);
    rt->addSystem<UiSystem>(*rt);
    rt->addSystem<AudioMixer>(*rt, options.audio ? options.audio(*rt) : nullptr);
    // The game scene expects the ad engine; without a stored consent it never asks a server.
    SceneObject& ads = rt->createObject("AdEngine");
    ads.addComponent<AdEngine>();
    // Made before the scene is loaded, so it must be kept across that load. Kept objects are left
    // out of worldHash().
    rt->dontDestroyOnLoad(ads);
    registerTarrowind(*rt);
    return rt;
}

std::string resultPrefix(std::int64_t score, std::uint32_t frames, std::uint64_t worldHash) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "replay: score %" PRId64 ", frames %" PRIu32 ", world hash %016" PRIx64,
                  score, frames, worldHash);
    return buf;
}

/// Runs the player's check at the end of every frame of its runtime, paused ones too.
class ReplayPlayer::Check : public System {
public:
    explicit Check(ReplayPlayer* player) : m_player(player) {}
    void onStage(FrameStage stage) override {
        if (stage == FrameStage::EndOfFrame) {
            check();
        }
    }
    void onPausedFrame() override { check(); }
    void check() {
        if (m_player) {
            m_player->afterFrame();
            if (m_quitWhenDone && m_player->done()) {
                m_player->m_rt->requestQuit();
            }
        }
    }
    ReplayPlayer* m_player;
    bool m_quitWhenDone = false;
};

ReplayPlayer::ReplayPlayer(ReplayData data) : m_data(std::move(data)) {
    m_result.score = m_data.header.score;
    m_result.worldHash = m_data.header.worldHash;
}

// Both pointers lead into the runtime, so the runtime has to outlive the player.
ReplayPlayer::~ReplayPlayer() {
    if (m_check) {
        m_check->m_player = nullptr;
    }
    if (m_rt && m_rt->inputSource() == this) {
        m_rt->setInputSource(nullptr);
    }
}

void ReplayPlayer::attach(Runtime& rt, bool quitWhenDone) {
    m_rt = &rt;
    const auto& g = m_data.header.generator;
    rt.random().setState({g[0], g[1], g[2], g[3]});
    rt.loadSceneNow(kTarrowindScene);
    // Set after the load, the point at which the recorder read them, so nothing the load does to
    // these counters can replace the recorded values.
    setCarriedState(m_data.header.carriedScore, m_data.header.carriedFuel, m_data.header.carriedFlags);
    if (SceneObject* car = rt.find("PlayerCar")) {
        m_car = car->ref();
    }
    rt.setInputSource(this);
    m_check = &rt.addSystem<Check>(this);
    m_check->m_quitWhenDone = quitWhenDone;
}

// Runs before the frame, while m_index is still this frame's number. With a lead-in of 40, index
// 39 gets empty input and index 40 gets the run's frame 0. The caller stops stepping at length(),
// beyond which there is no recorded frame.
void ReplayPlayer::sample(InputState& state, int64_t, double, Vec2) {
    const std::uint32_t lead = m_data.header.leadIn;
    if (m_index < lead) {
        state.restore(InputFrame{});
        m_rt->setPaused(false);
        return;
    }
    const FrameInput& f = m_data.frames[static_cast<std::size_t>(m_index - lead)];
    state.restore(f.input);
    m_rt->setPaused(f.paused);
}

void ReplayPlayer::afterFrame() {
    if (m_done) {
        return;
    }
    const std::uint32_t lead = m_data.header.leadIn;
    const std::uint64_t index = m_index++;
    if (index < lead) {
        return;
    }
    const auto frame = static_cast<std::uint32_t>(index - lead);
    m_result.frames = frame + 1;
    // A wrong bit tells when the run went astray but not how, so it is only remembered and play
    // goes on to the next checkpoint. If the bit of frame 75 is wrong and the checkpoint at frame
    // 120 finds other fuel, the message names fuel, from frame 76 on.
    if (m_firstBadBit < 0 && frameDigestBit(*m_rt, m_car) != bitOf(m_data.digestBits, frame)) {
        m_firstBadBit = static_cast<int>(frame);
    }
    const auto& cps = m_data.checkpoints;
    if (m_nextCheckpoint < cps.size() && cps[m_nextCheckpoint].frame == frame) {
        const Checkpoint& cp = cps[m_nextCheckpoint++];
        const int first = m_firstBadBit >= 0 ? m_firstBadBit : static_cast<int>(frame);
        // The comparisons go from the most telling to the broadest, and the first that fails words
        // the message. worldHash() comes late because it can only say that something in the scene
        // moved.
        if (runScore() != cp.score) {
            differs(static_cast<std::uint32_t>(first),
                    "score (" + std::to_string(runScore()) + " instead of " + std::to_string(cp.score) + ")");
            return;
        }
        if (runFuel() != cp.fuel) {
            differs(static_cast<std::uint32_t>(first),
                    "fuel (" + std::to_string(runFuel()) + " instead of " + std::to_string(cp.fuel) + ")");
            return;
        }
        movingObjectDigests(*m_rt, m_digests, &m_names);
        // Stops at the shorter list, so an object that differs is named before a difference in
        // their number is reported.
        for (std::size_t i = 0; i < m_digests.size() && i < cp.objects.size(); ++i) {
            if (m_digests[i] != cp.objects[i]) {
                differs(static_cast<std::uint32_t>(first), "position of " + m_names[i]);
                return;
            }
        }
        if (m_digests.size() != cp.objects.size()) {
            differs(static_cast<std::uint32_t>(first), "moving objects (" + std::to_string(m_digests.size()) +
                                                           " instead of " +
                                                           std::to_string(cp.objects.size()) + ")");
            return;
        }
        if (worldHash(*m_rt) != cp.worldHash) {
            differs(static_cast<std::uint32_t>(first), "position of an object of the scene");
            return;
        }
        // Every value of the checkpoint agrees, yet an earlier frame differed; the replay fails
        // all the same.
        if (m_firstBadBit >= 0) {
            differs(static_cast<std::uint32_t>(m_firstBadBit), "the state of the run");
            return;
        }
    }
    if (frame + 1 == m_data.header.frames) {
        finish();
    }
}

// `frame` counts from 0, while the result and the message count from 1. The message opens with the
// recorded score and hash; the result's own fields hold what this playback reached.
void ReplayPlayer::differs(std::uint32_t frame, std::string what) {
    m_done = true;
    m_result.status = VerifyResult::Status::Differs;
    m_result.firstDifferingFrame = static_cast<int>(frame) + 1;
    m_result.score = runScore();
    m_result.worldHash = worldHash(*m_rt);
    m_result.message = resultPrefix(m_data.header.score, m_data.header.frames, m_data.header.worldHash) +
                       ": differs from frame " + std::to_string(frame + 1) + " on: " + what;
}

void ReplayPlayer::finish() {
    const std::uint64_t hash = worldHash(*m_rt);
    const std::int64_t score = runScore();
    if (m_firstBadBit >= 0 || hash != m_data.header.worldHash || score != m_data.header.score ||
        runFuel() != m_data.header.fuel) {
        const std::string what = score != m_data.header.score      ? "score"
                                 : runFuel() != m_data.header.fuel ? "fuel"
                                                                   : "position of an object of the scene";
        // A remembered bad bit gives the earliest known frame and overrides `what`. Without one,
        // only the totals differ, and the last frame is reported.
        differs(m_firstBadBit >= 0 ? static_cast<std::uint32_t>(m_firstBadBit) : m_data.header.frames - 1,
                m_firstBadBit >= 0 ? "the state of the run" : what);
        return;
    }
    m_done = true;
    m_result.status = VerifyResult::Status::Matches;
    m_result.score = score;
    m_result.worldHash = hash;
    m_result.message = resultPrefix(score, m_data.header.frames, hash) + ": matches the recording";
}

} // namespace sk::replay
