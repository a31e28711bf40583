#include "app/Engine.h"

#include "app/GameAnalytics.h"
#include "app/LeaderboardOverlay.h"
#include "app/OnlineGame.h"
#include "app/PauseScreen.h"

#include "ads/inspector/AdInspector.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioOutput.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "platform/services/Services.h"
#include "platform/tween/TweenSystem.h"
#include "platform/ui/UiSystem.h"
#include "replay/ReplayStore.h"
#include "replay/RunRecorder.h"

namespace sk::app {

void installEngine(Runtime& rt, EngineConfig config) {
    // Order matters: systems run in the order they were added at each frame stage.
    // HTTP client and analytics systems, preference store, application...: libcurl and SQLite on the
    // desktop, fetch and localStorage in the browser (the data folder mirrored).
    installPlatformServices(rt);
    const std::string data = rt.service<Application>().dataPath();
    installDesktopActivity(rt, data);
    // After the HTTP client, so the service's answers are taken in the frame they arrive.
    installOnlineGame(rt, bestRunOnDevice(data));
    rt.addSystem<TweenSystem>(rt);
    rt.addSystem<PhysicsSystem>(rt);
    rt.addSystem<RenderSystem>(rt).setDrawingEnabled(config.drawing);
    // Idle unless "ads.inspector" is on; ahead of the widgets, so that it takes the taps while it is open.
    installAdInspector(rt);
    rt.addSystem<UiSystem>(rt);
    rt.addSystem<LeaderboardOverlay>(rt);
    rt.addSystem<PauseScreen>(rt);
    rt.addSystem<AudioMixer>(rt, std::move(config.audio));
    if (config.recordRuns) {
        auto store = std::make_shared<replay::ReplayStore>(data + "/replays", &rt.log(),
                                                           config.replaysOnThread
                                                               ? replay::ReplayStore::Writing::OwnThread
                                                               : replay::ReplayStore::Writing::Inline);
        rt.setService<replay::ReplayStore>(store);
        rt.addSystem<replay::RunRecorder>(rt, [s = store.get(), &rt](replay::RecordedRun run) {
            if (RunAnalytics* runs = rt.findSystem<RunAnalytics>()) {
                runs->runRecorded(replay::hexRunId(run.header.runId), run.header.frames);
            }
            s->add(std::move(run));
        });
    }
    // After the recorder: a run's event knows the replay id of the run it reports.
    installGameAnalytics(rt);
}

} // namespace sk::app
