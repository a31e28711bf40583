#include "ads/scene/AdSceneSetup.h"

#include "ads/adapters/placement/PlacementAdapter.h"
#include "ads/adapters/unit/AdsManager.h"
#include "ads/adapters/zone/ZoneAdapter.h"
#include "ads/engine/AdEngine.h"
#include "platform/adsdk/UnitSdk.h"
#include "shell/AnalyticsHooks.h"

namespace sk {

void addAdObjects(Runtime& rt) {
    if (!rt.findSystem<UnitSdk>()) {
        rt.addSystem<UnitSdk>(rt);
    }
    // ZoneSdk and PlacementSdk take part only when a supported set admits them ("ads.dev-all-sdks").
    installZoneAdapter(rt);
    installPlacementAdapter(rt);
    rt.build([&] {
        // The analytics hooks and the adapter come first: both must be in place before the first ad
        // request, which follows the engine's configuration replies.
        SceneObject& hooks = rt.createObject("AnalyticsHooks");
        hooks.addComponent<AnalyticsHooks>();
        rt.dontDestroyOnLoad(hooks);
        SceneObject& manager = rt.createObject("AdsManager");
        manager.addComponent<AdsManager>();
        rt.dontDestroyOnLoad(manager);
        SceneObject& engine = rt.createObject("AdEngine");
        engine.addComponent<AdEngine>();
        rt.dontDestroyOnLoad(engine);
    });
}

} // namespace sk
