/*
 * Follows scene loads with two subscriptions, one after the other. The one made in awake() only
 * notes the name of the first scene; start() replaces it with one that sends an event for each
 * load. The noted scene is then reported from start() itself, once the game-start event has gone
 * out.
 */
#include "shell/AnalyticsHooks.h"

#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"
#include "platform/services/Analytics.h"

namespace sk {

// Each thread has its own instance, so one set on the game's thread is not seen from another.
thread_local Ref<AnalyticsHooks> AnalyticsHooks::instance;

SK_STATIC_RESET([] { AnalyticsHooks::instance = {}; });

void AnalyticsHooks::awake() {
    // Created by a scene's builder, the component is awake before that scene's load is told, and starts
    // only in the next frame: the load it came with would otherwise go unreported.
    Ref<AnalyticsHooks> self(*this);
    m_firstLoad = runtime().onSceneLoaded(
        [self](const std::string& scene) {
            // Only the first name is kept; a further load before start() does not overwrite it.
            if (AnalyticsHooks* hooks = self.tryGet(); hooks && hooks->m_firstScene.empty()) {
                hooks->m_firstScene = scene;
            }
        },
        this);
}

void AnalyticsHooks::start() {
    // Removed before the second subscription is made, so no load is handled by both.
    runtime().removeSceneLoaded(m_firstLoad);
    instance = Ref<AnalyticsHooks>(*this);
    Ref<AnalyticsHooks> self(*this);
    runtime().onSceneLoaded(
        [self](const std::string& scene) {
            if (AnalyticsHooks* hooks = self.tryGet()) {
                hooks->Scene_Change(scene);
            }
        },
        this);
    Analytics& analytics = runtime().service<Analytics>();
    analytics.gameStart();
    analytics.enablePerformanceReporting();
    // Skipped when another scene has become active since, because the noted name would then be out
    // of date.
    if (!m_firstScene.empty() && m_firstScene == runtime().activeSceneName()) {
        Scene_Change(m_firstScene);
    }
}

void AnalyticsHooks::Ads_ANDROID(const std::string& text) {
    const nlohmann::json params = {{"AdUnitID_ANDROID", text}};
    runtime().service<Analytics>().CustomEvent("Quenby Ads Callback", params);
}

void AnalyticsHooks::Scene_Change(const std::string& sceneName) {
    const nlohmann::json params = {{"Scene Name", sceneName},
                                   {"time_elapsed", static_cast<float>(time().timeSinceLevelLoad())}};
    runtime().service<Analytics>().CustomEvent("Scene Change", params);
}

} // namespace sk
