#pragma once
// Social sign-in. LocalSocialService is the desktop stand-in: it signs in the local player on the next
// frame (or fails when the setting "social.fail" is on).

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    struct Pending {
        std::function<void(bool)> done;
        int64_t frame; ///< frame in which authenticate was called
    };
    Runtime& m_rt;
    std::vector<Pending> m_pending;
    bool m_authenticated = false;
};

/// Drives LocalSocialService from the frame loop.
class LocalSocialSystem : public System {
public:
    explicit LocalSocialSystem(std::shared_ptr<LocalSocialService> service) : m_service(std::move(service)) {}
    void onStage(FrameStage stage) override {
        if (stage == FrameStage::Input) {
            m_service->completePending();
        }
    }

private:
    std::shared_ptr<LocalSocialService> m_service;
};

} // namespace sk
