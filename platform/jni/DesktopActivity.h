#pragma once
// The desktop stand-in of the host app's activity: a JavaEnv in which the class
// "com.games.apps.main.MainPanelActivity" exists with its static field "ctx" and its six methods, so
// the game's bridge code runs unchanged. No other class exists here: finding one fails as a missing
// class does on Android, and there is no current Android activity.
//
//   isLogin()Z                                    whether the local player is signed in (or holds an
//                                                 account of the game service, when one is set)
//   onSignInButtonClicked()V                      signs the local player in (and in to the game service)
//   onShowLeaderboardsRequested()V                asks the front-end to show the device leaderboard
//   submitScoreOnGBoard(ILjava/lang/String;)V     keeps the best score per board (and submits its run to
//                                                 the game service)
//   hideSplashView()V                             nothing to remove on the desktop
//   ShareOption(Ljava/lang/String;)Ljava/lang/String;   puts the message on the clipboard, returns it
//
// Sign-in and the leaderboard are kept in two small files of the folder given to the constructor, so
// they survive a restart. Every call is recorded (method, signature, arguments), and a named method can
// be made to fail, for tests. Main thread only.
//
// A front-end installs it as the runtime's Java environment:
//   auto activity = installDesktopActivity(rt, app.dataPath());

#include "platform/jni/JavaEnv.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace sk {

class DeviceLog;
class Runtime;

class DesktopActivity : public JavaEnv {
public:
    static constexpr std::string_view kActivityClass = "com.games.apps.main.MainPanelActivity";
    static constexpr std::string_view kCtxField = "ctx";
    static constexpr std::string_view kCtxSignature = "Lcom/games/apps/main/MainPanelActivity;";
    /// File names inside the data folder.
    static constexpr std::string_view kSignInFile = "activity-signin";
    static constexpr std::string_view kLeaderboardFile = "activity-leaderboard.json";

    struct Call {
        std::string method;
        std::string signature;         ///< JNI signature, e.g. "(ILjava/lang/String;)V"
        std::vector<std::string> args; ///< ints in decimal, Strings as they are
    };
    struct LeaderboardEntry {
        std::string board;
        int32_t score = 0;
        bool operator==(const LeaderboardEntry&) const = default;
    };

    /// `dataFolder` holds the sign-in flag and the leaderboard (created on the first write); an empty one
    /// keeps them in memory only (a replay's re-simulation touches no files). `log` receives a line for
    /// every file that cannot be read or written.
    DesktopActivity(std::string dataFolder, DeviceLog& log);
    ~DesktopActivity() override;

    /// Always fails: there is no Android activity on the desktop.
    JavaRef currentActivity() override;

    bool signedIn() const { return m_signedIn; }
    /// Signs the local player out (kept across launches, as the sign-in is).
    void signOut();

    /// Forgets every board's best score (the developer reset, which deletes the scores it came from).
    void clearLeaderboard();
    /// Best score per board, ordered by board name.
    std::vector<LeaderboardEntry> leaderboardEntries() const;
    /// True from "onShowLeaderboardsRequested" until dismissLeaderboard().
    bool leaderboardShowing() const { return m_leaderboardShowing; }
    void dismissLeaderboard() { m_leaderboardShowing = false; }
    /// Called each time "onShowLeaderboardsRequested" raises the leaderboard.
    void setLeaderboardListener(std::function<void()> listener) {
        m_leaderboardListener = std::move(listener);
    }

    /// Puts sign-in and the score submission on an online service (the front-end sets these when the game
    /// service is configured): "isLogin" answers `isLogin`, "onSignInButtonClicked" calls `signIn`, and
    /// "submitScoreOnGBoard" calls `submitted` after keeping the score on the device board. Unset hooks
    /// keep the local stand-in's behaviour.
    struct OnlineHooks {
        std::function<bool()> isLogin;
        std::function<void()> signIn;
        std::function<void(int32_t score, const std::string& board)> submitted;
    };
    void setOnlineHooks(OnlineHooks hooks) { m_online = std::move(hooks); }
    bool online() const { return static_cast<bool>(m_online.isLogin); }

    /// Receives every shared message (the SDL front-end sets the system clipboard here). Without a hook
    /// the text is only kept in memory; clipboardText() always gives the last one.
    void setClipboardHook(std::function<void(const std::string&)> hook) { m_clipboardHook = std::move(hook); }
    const std::string& clipboardText() const { return m_clipboard; }

    /// Every method call made on the activity, oldest first.
    const std::vector<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    /// Makes every later call of `method` raise NativeCallError (after being recorded).
    void failMethod(std::string method) { m_failing.insert(std::move(method)); }
    void clearFailures() { m_failing.clear(); }

protected:
    JavaRef doFindClass(const std::string& slashedName) override;
    JavaRef doGetField(const JavaRef& target, Member member, std::string_view name,
                       std::string_view signature) override;
    JavaRef doGetStaticFieldOfAnyType(const JavaRef& cls, std::string_view name) override;
    Result doCall(const JavaRef& target, Member member, std::string_view name, const std::string& signature,
                  const JavaArgs& args, const Returns& returns) override;
    std::string doStringValue(const JavaRef& str) override;
    void doDeleteLocalRef(void* ref) noexcept override;

private:
    struct Object;
    const Object& object(const JavaRef& ref) const;
    JavaRef make(Object value);

    void loadSignIn();
    void loadLeaderboard();
    void saveSignIn();
    void saveLeaderboard();
    void writeFile(std::string_view name, const std::string& content);

    std::string m_folder;
    DeviceLog& m_log;
    bool m_signedIn = false;
    std::map<std::string, int32_t> m_leaderboard;
    bool m_leaderboardShowing = false;
    std::function<void()> m_leaderboardListener;
    OnlineHooks m_online;
    std::function<void(const std::string&)> m_clipboardHook;
    std::string m_clipboard;
    std::vector<Call> m_calls;
    std::set<std::string, std::less<>> m_failing;
    std::unordered_set<const Object*> m_live;
};

/// Creates a DesktopActivity over `dataFolder` with the runtime's log and sets it as the runtime's
/// JavaEnv service (and as its DesktopActivity service, for the front-end's leaderboard and clipboard).
std::shared_ptr<DesktopActivity> installDesktopActivity(Runtime& rt, const std::string& dataFolder);

} // namespace sk
