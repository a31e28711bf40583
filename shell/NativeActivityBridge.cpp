/*
 * Turns each bridge method into one JavaEnv call by method name on the activity handle that open
 * returns. The handles sit in a local Activity, so leaving the method, normally or by exception,
 * ends their life.
 */
#include "shell/NativeActivityBridge.h"

#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"

#include <cstdint>

namespace sk {

NativeActivityBridge NativeActivityBridge::fromRuntime(Runtime& rt) {
    // The bridge holds only a reference to the service, so it must not outlive the runtime's
    // JavaEnv.
    return NativeActivityBridge(rt.service<JavaEnv>());
}

NativeActivityBridge::Activity NativeActivityBridge::open() {
    Activity a;
    a.cls = m_env.findClass(kActivityClass);
    // Only the field's name is fixed: the host may declare it as its own class, Activity or Object.
    a.ctx = m_env.getStaticObjectFieldOfAnyType(a.cls, kCtxField);
    // Checked here so that no method is called on a null handle.
    if (!a.ctx) {
        throw NativeCallError(std::string(kActivityClass) + "." + std::string(kCtxField) +
                              " is null (the activity is not running)");
    }
    return a;
}

bool NativeActivityBridge::isLogin() {
    Activity a = open();
    return m_env.callBooleanMethod(a.ctx, "isLogin");
}

void NativeActivityBridge::onSignInButtonClicked() {
    Activity a = open();
    m_env.callVoidMethod(a.ctx, "onSignInButtonClicked");
}

void NativeActivityBridge::onShowLeaderboardsRequested() {
    Activity a = open();
    m_env.callVoidMethod(a.ctx, "onShowLeaderboardsRequested");
}

void NativeActivityBridge::submitScoreOnGBoard(int score, const std::string& board) {
    Activity a = open();
    m_env.callVoidMethod(a.ctx, "submitScoreOnGBoard", {static_cast<int32_t>(score), board});
}

void NativeActivityBridge::hideSplashView() {
    Activity a = open();
    m_env.callVoidMethod(a.ctx, "hideSplashView");
}

std::string NativeActivityBridge::ShareOption(const std::string& message) {
    Activity a = open();
    // A null String comes back as an empty optional, so callers cannot tell it from an empty
    // answer.
    return m_env.callStringMethod(a.ctx, "ShareOption", {message}).value_or(std::string());
}

} // namespace sk
