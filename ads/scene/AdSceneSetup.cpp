#include "ads/scene/AdSceneSetup.h"

#include "ads/adapters/placement/PlacementAdapter.h"
#include "ads/adapters/unit/AdsManager.h"
#include "ads/adapters/zone/ZoneAdapter.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdTrace.h"
#include "shell/AnalyticsHooks.h"

#include <functional>

namespace sk {

namespace {

/// One ad SDK: the id the configuration server names it by, and the function in its adapter's folder
/// that installs it (its sandbox system, any objects it needs) and returns the adapter.
struct AdSdkRegistration {
    SdkId id;
    std::function<std::shared_ptr<AdSdkAdapter>(Runtime&)> install;
};

} // namespace

void addAdObjects(Runtime& rt) {
    // The ad SDKs, one line each. Ids beyond UnitSdk reach the lists only when a supported set admits
    // them ("ads.dev-all-sdks").
    const AdSdkRegistration sdks[] = {
        {SdkId::UnitSdk, installUnitAdapter},
        {SdkId::ZoneSdk, installZoneAdapter},
        {SdkId::PlacementSdk, installPlacementAdapter},
    };
    rt.build([&] {
        // The analytics hooks and the adapters come first: they must be in place before the first ad
        // request, which follows the engine's configuration replies.
        SceneObject& hooks = rt.createObject("AnalyticsHooks");
        hooks.addComponent<AnalyticsHooks>();
        rt.dontDestroyOnLoad(hooks);
        for (const AdSdkRegistration& sdk : sdks) {
            AdEngine::sdkAdapters.add(sdk.id, AdTrace::traced(sdk.id, sdk.install(rt)));
        }
        SceneObject& engine = rt.createObject("AdEngine");
        engine.addComponent<AdEngine>();
        rt.dontDestroyOnLoad(engine);
    });
}

} // namespace sk
