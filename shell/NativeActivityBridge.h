#pragma once
// The game's bridge to the host app's activity com.games.apps.main.MainPanelActivity (sign-in,
// leaderboards, sharing, the native splash view). Every call finds the class, reads its static field
// "ctx" (the live activity, whatever object type the class declares the field with) and calls one
// method on it; both handles are opened for that call and
// released when it returns or fails, and nothing is kept between calls.
//
// Failures (class, field or method missing, an exception on the activity's side) raise
// NativeCallError, which the game does not catch: the runtime logs it and ends the calling handler.
//
// The JavaEnv is a runtime service: the desktop front-end sets a DesktopActivity, the Android build a
// JniEnv.
//   NativeActivityBridge::fromRuntime(rt).submitScoreOnGBoard(best, "Best Score");

#include "platform/jni/JavaEnv.h"

#include <string>
#include <string_view>

namespace sk {

class Runtime;

class NativeActivityBridge {
public:
    static constexpr std::string_view kActivityClass = "com.games.apps.main.MainPanelActivity";
    static constexpr std::string_view kCtxField = "ctx";
    static constexpr std::string_view kCtxSignature = "Lcom/games/apps/main/MainPanelActivity;";

    explicit NativeActivityBridge(JavaEnv& env) : m_env(env) {}
    /// The bridge over the runtime's JavaEnv service (ConfigurationError when the front-end set none).
    static NativeActivityBridge fromRuntime(Runtime& rt);

    /// "isLogin"()Z: true when the player is signed in.
    bool isLogin();
    /// "onSignInButtonClicked"()V: starts the sign-in flow; does not wait for its outcome.
    void onSignInButtonClicked();
    /// "onShowLeaderboardsRequested"()V: shows the leaderboards.
    void onShowLeaderboardsRequested();
    /// "submitScoreOnGBoard"(int, String)V: submits a score to the named leaderboard.
    void submitScoreOnGBoard(int score, const std::string& board);
    /// "hideSplashView"()V: removes the activity's native splash view.
    void hideSplashView();
    /// "ShareOption"(String)String: opens the system's share flow with the message; a null answer
    /// gives an empty text.
    std::string ShareOption(const std::string& message);

private:
    /// The class handle and the "ctx" handle of one call.
    struct Activity {
        JavaRef cls;
        JavaRef ctx;
    };
    Activity open();

    JavaEnv& m_env;
};

} // namespace sk
