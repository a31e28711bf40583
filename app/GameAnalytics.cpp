/*
 * Turns runs and ad activity into analytics events. A scene load resets the counters and looks up
 * the controller; each end of frame then adds to them while a run is on, and the first one that
 * finds the game over shown sends a single event and stays quiet until the next load. The recorder
 * has to hand over its id before that check, or the event carries an empty replay id and the
 * frames counted here.
 */
#include "app/GameAnalytics.h"

#include "ads/engine/AdTrace.h"
#include "gameplay/GameController.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsUploader.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

namespace sk::app {

RunAnalytics::RunAnalytics(Runtime& rt) : m_rt(rt) {
    // Any scene resets the run; one without a controller object leaves an empty reference, so
    // onStage() has nothing to count.
    m_subscription = rt.onSceneLoaded([this](const std::string&) {
        SceneObject* gc = m_rt.find(GameController::ObjectName);
        m_controller = gc ? gc->ref() : ObjectRef{};
        m_reported = false;
        m_frames = 0;
        m_seconds = 0;
        m_replayId.clear();
    });
}

RunAnalytics::~RunAnalytics() {
    // The callback holds `this`, so it must not outlive the system.
    m_rt.removeSceneLoaded(m_subscription);
}

void RunAnalytics::runRecorded(std::string replayId, std::uint32_t frames) {
    m_replayId = std::move(replayId);
    m_replayFrames = frames;
}

void RunAnalytics::onStage(FrameStage stage) {
    if (stage != FrameStage::EndOfFrame || m_reported) {
        return;
    }
    SceneObject* object = m_controller.tryGet();
    const GameController* gc = object ? object->getComponent<GameController>() : nullptr;
    if (!gc || !gc->startGameFlag()) {
        return;
    }
    if (!gc->gameOverShown()) {
        ++m_frames;
        // Unscaled time, so a changed time scale does not distort the run's length.
        m_seconds += m_rt.time().unscaledDeltaTime;
        return;
    }
    // Set before the service lookup: without Analytics the run is dropped rather than tried again
    // every frame.
    m_reported = true;
    Analytics* analytics = m_rt.findService<Analytics>();
    if (!analytics) {
        return;
    }
    PreferenceStore* prefs = m_rt.findService<PreferenceStore>();
    // A recorded run counts its frames from the start button's tap, as its replay does.
    const std::int64_t frames = m_replayId.empty() ? m_frames : m_replayFrames;
    analytics->CustomEvent("run", {{"score", ScoreIndicater::ScoreCount},
                                   {"best", prefs ? PrefsKeys::bestScore.get(*prefs) : 0},
                                   {"frames", frames},
                                   {"seconds", m_seconds},
                                   {"fuel", ScoreIndicater::FuelCount},
                                   {"ended", gc->runEndedBy()},
                                   {"replay_id", m_replayId}});
    m_replayId.clear();
    // The game over sends what was gathered, not waiting for the next 30 s.
    if (AnalyticsUploader* uploader = m_rt.findSystem<AnalyticsUploader>()) {
        uploader->flush();
    }
}

RunAnalytics& installGameAnalytics(Runtime& rt) {
    if (Analytics* analytics = rt.findService<Analytics>()) {
        // Looked up at each check, so an answer given later counts at once; no preference store
        // means no consent.
        analytics->setConsentCheck([&rt] {
            PreferenceStore* store = rt.findService<PreferenceStore>();
            return store && PrefsKeys::isPrivacyPolicy.get(*store) == PrefsKeys::PrivacyGiven;
        });
    }
    installAdTrace(rt).setListener([&rt](const AdTrace::Activity& a) {
        if (Analytics* analytics = rt.findService<Analytics>()) {
            analytics->CustomEvent("ad", {{"format", adFormatName(a.format)},
                                          {"sdk_id", static_cast<std::int32_t>(a.sdk)},
                                          {"sdk", sdkName(a.sdk)},
                                          {"action", a.action},
                                          {"result", a.result},
                                          {"reason", a.reason},
                                          {"latency_ms", a.latencyMs},
                                          {"preloaded", a.preloaded}});
        }
    });
    // Systems run in the order they were added, so coming last puts this one behind the recorder.
    return rt.addSystem<RunAnalytics>(rt);
}

} // namespace sk::app
