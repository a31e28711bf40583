#include "app/OnlineGame.h"

#include "platform/input/TextEntry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/services/GameService.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <memory>

namespace sk::app {

void installOnlineGame(Runtime& rt, BestRunSource bestRun) {
    GameService& service = rt.addSystem<GameService>(rt);
    // The leaderboard's name field; the front-ends feed it from their keyboards.
    rt.setService<TextEntry>(std::make_shared<TextEntry>());
    // Read at every request: a consent withdrawn later stops the next one.
    service.setConsentCheck([&rt] {
        PreferenceStore* store = rt.findService<PreferenceStore>();
        return store && PrefsKeys::isPrivacyPolicy.get(*store) == PrefsKeys::PrivacyGiven;
    });
    DesktopActivity* activity = rt.findService<DesktopActivity>();
    if (!activity || !service.enabled()) {
        return;
    }
    GameService* svc = &service;
    DesktopActivity::OnlineHooks hooks;
    // Signed in once the game holds an account, or once signing in has started: while the service is out
    // of reach (or may not be asked, without consent) the leaderboard button opens the device's board with
    // its offline note rather than asking to sign in again and again.
    hooks.isLogin = [svc] { return svc->hasAccount() || svc->signInStarted() || !svc->consented(); };
    hooks.signIn = [svc] { svc->signIn(); };
    hooks.submitted = [svc, &rt, bestRun = std::move(bestRun)](int32_t score, const std::string& board) {
        if (score <= 0) {
            return;
        }
        std::optional<RecordedRun> run = bestRun ? bestRun() : std::nullopt;
        if (!run || run->score != score) {
            static bool told = false; // once per process: it is asked at every scene start
            if (!told) {
                rt.log().write("service: no recorded run made the best score " + std::to_string(score) +
                               "; it stays on the device board");
                told = true;
            }
            return;
        }
        svc->submit(board, score, run->runId, std::move(run->replay));
    };
    activity->setOnlineHooks(std::move(hooks));
}

} // namespace sk::app
