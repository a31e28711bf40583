/*
 * Queues each sign-in request with the frame it was made in, then answers it from completePending
 * in a later frame: a request from frame 10 completes in frame 11 at the earliest. The social.fail
 * setting decides the outcome.
 */
#include "platform/services/SocialService.h"

#include "platform/core/SettingRegistry.h"

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingBool("social.fail", false, "the social service's sign-in fails (development)").fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

LocalSocialService::LocalSocialService(Runtime& rt) : m_rt(rt) {}

void LocalSocialService::authenticate(std::function<void(bool success)> done) {
    m_pending.push_back({std::move(done), m_rt.time().frameCount});
}

void LocalSocialService::completePending() {
    if (m_pending.empty()) {
        return;
    }
    const int64_t frame = m_rt.time().frameCount;
    // Only requests made in an earlier frame complete now: a sign-in never finishes inside the call
    // that asked for it.
    std::vector<Pending> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->frame < frame) {
            due.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty()) {
        return;
    }
    const bool success = !m_rt.settings().getBool("social.fail");
    m_authenticated = success;
    // The callbacks run from the local list after m_authenticated is set, so one may call
    // authenticate again without disturbing this loop, and isAuthenticated already agrees with its
    // argument.
    for (auto& p : due) {
        if (p.done) {
            m_rt.guard(nullptr, "authenticate callback", [&] { p.done(success); });
        }
    }
}

} // namespace sk
