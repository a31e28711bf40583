#pragma once
// Sends the app's analytics events to the platform's analytics service: the standard game-start event
// when it starts, "Scene Change" after every scene load, and "Quenby Ads Callback" for each report of
// the UnitSdk adapter. Reached through `AnalyticsHooks::instance`, set when the component starts.

#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <string>

namespace sk {

class AnalyticsHooks : public Component {
    SK_COMPONENT(AnalyticsHooks)

    /// The started AnalyticsHooks (a later one replaces an earlier one).
    static Ref<AnalyticsHooks> instance;

    /// Sets `instance`, follows scene loads, sends the game-start event, turns on performance reports.
    void start() override;

    /// "Quenby Ads Callback" with "AdUnitID_ANDROID" = text.
    void Ads_ANDROID(const std::string& text);
    /// "Scene Change" with "Scene Name" and "time_elapsed" (seconds since the current scene loaded).
    void Scene_Change(const std::string& sceneName);
};

} // namespace sk
