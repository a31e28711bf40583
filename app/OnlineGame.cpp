#include "app/OnlineGame.h"

#include "platform/input/TextEntry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/services/GameService.h"
#include "platform/services/PreferenceStore.h"
#include "replay/ReplayStore.h"
#include "shell/PrefsKeys.h"

#include <chrono>
#include <memory>

namespace sk::app {

namespace {

/// Finds the run behind a score the activity was asked to submit and hands it to the service.
class BestRunSubmitter : public System {
public:
    static constexpr double kLookEvery = 0.25;
    static constexpr double kGiveUpAfter = 10;
    static constexpr int kEagerLooks = 30;

    BestRunSubmitter(Runtime& rt, GameService& service, BestRunSource bestRun)
        : m_rt(rt), m_service(service), m_bestRun(std::move(bestRun)) {}

    void want(int32_t score, const std::string& board) {
        if (score <= 0 || (m_wanted && m_score == score && m_board == board)) {
            return;
        }
        m_wanted = true;
        m_score = score;
        m_board = board;
        m_since = now();
        m_nextLook = m_since;
        m_looks = 0;
    }

    void onStage(FrameStage stage) override {
        if (stage != FrameStage::Input || !m_wanted || now() < m_nextLook) {
            return;
        }
        // Every frame at first (the file is usually written within a frame or two), then a few times a
        // second.
        m_nextLook = ++m_looks < kEagerLooks ? 0 : now() + kLookEvery;
        std::optional<RecordedRun> run = m_bestRun ? m_bestRun() : std::nullopt;
        if (run && run->score == m_score) {
            m_wanted = false;
            m_service.submit(m_board, m_score, run->runId, std::move(run->replay));
            return;
        }
        if (now() - m_since > kGiveUpAfter) {
            m_wanted = false;
            m_rt.log().write("service: no recorded run made the best score " + std::to_string(m_score) +
                             "; it stays on the device board");
        }
    }

private:
    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    Runtime& m_rt;
    GameService& m_service;
    BestRunSource m_bestRun;
    bool m_wanted = false;
    int32_t m_score = 0;
    std::string m_board;
    double m_since = 0, m_nextLook = 0;
    int m_looks = 0;
};

} // namespace

BestRunSource bestRunOnDevice(const std::string& dataFolder) {
    return [folder = dataFolder + "/replays"]() -> std::optional<RecordedRun> {
        auto best = replay::ReplayStore::bestRun(folder);
        if (!best) {
            return std::nullopt;
        }
        return RecordedRun{best->runId, best->score, std::move(best->bytes)};
    };
}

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
    BestRunSubmitter* submitter = &rt.addSystem<BestRunSubmitter>(rt, service, std::move(bestRun));
    DesktopActivity::OnlineHooks hooks;
    // Signed in once the game holds an account, or once signing in has started: while the service is out
    // of reach (or may not be asked, without consent) the leaderboard button opens the device's board with
    // its offline note rather than asking to sign in again and again.
    hooks.isLogin = [svc] { return svc->hasAccount() || svc->signInStarted() || !svc->consented(); };
    hooks.signIn = [svc] { svc->signIn(); };
    hooks.submitted = [submitter](int32_t score, const std::string& board) { submitter->want(score, board); };
    activity->setOnlineHooks(std::move(hooks));
}

} // namespace sk::app
