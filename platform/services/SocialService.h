#pragma once
// Social sign-in. LocalSocialService is the desktop stand-in: it signs in the local player on the next
// frame (or fails when the setting "social.fail" is on).

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sk {

class SocialService {
public:
    virtual ~SocialService() = default;
    /// Starts signing in; `done` is called once, later, with the outcome.
    virtual void authenticate(std::function<void(bool success)> done) = 0;
    virtual bool isAuthenticated() const = 0;
};

class LocalSocialService : public SocialService {
public:
    explicit LocalSocialService(Runtime& rt);
    void authenticate(std::function<void(bool success)> done) override;
    bool isAuthenticated() const override { return m_authenticated; }

    /// Completes a pending sign-in (LocalSocialSystem calls it at the start of each frame).
    void completePending();

private:
    Runtime& m_rt;
    std::vector<std::function<void(bool)>> m_pending;
    int64_t m_requestFrame = -1;
    bool m_authenticated = false;
};

/// Drives LocalSocialService from the frame loop.
class LocalSocialSystem : public System {
public:
    explicit LocalSocialSystem(LocalSocialService& service) : m_service(service) {}
    void onStage(FrameStage stage) override {
        if (stage == FrameStage::Input) {
            m_service.completePending();
        }
    }

private:
    LocalSocialService& m_service;
};

} // namespace sk
