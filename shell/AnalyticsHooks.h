#pragma once
// Sends the app's analytics events to the platform's analytics service: the standard game-start event
// when it starts, "Scene Change" after every scene load, and "Quenby Ads Callback" for each report of
// the UnitSdk adapter. Reached through `AnalyticsHooks::instance`, set when the component starts.

#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <cstdint>
#include <string>

namespace sk {

class AnalyticsHooks : public Component {
    SK_COMPONENT(AnalyticsHooks)

    /// The started AnalyticsHooks (a later one replaces an earlier one).
    static thread_local Ref<AnalyticsHooks> instance;

    /// Notes the scene it comes with: that scene's load is told before the component starts.
    void awake() override;
    /// Sets `instance`, follows scene loads, sends the game-start event, turns on performance reports,
    /// then sends "Scene Change" for the scene it came with, so the first scene is reported as every
    /// later one is.
    void start() override;

    /// "Quenby Ads Callback" with "AdUnitID_ANDROID" = text.
    void Ads_ANDROID(const std::string& text);
    /// "Scene Change" with "Scene Name" and "time_elapsed" (seconds since the current scene loaded).
    void Scene_Change(const std::string& sceneName);

private:
    uint64_t m_firstLoad = 0; ///< the subscription that catches the load of the scene it came with
    std::string m_firstScene; ///< that scene, once its load was told
};

} // namespace sk
