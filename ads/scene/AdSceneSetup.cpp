#include "ads/scene/AdSceneSetup.h"

#include "ads/adapters/placement/PlacementAdapter.h"
#include "ads/adapters/unit/AdsManager.h"
#include "ads/adapters/zone/ZoneAdapter.h"
#include "ads/engine/AdEngine.h"
#include "ads/engine/AdSdkDescription.h"
#include "ads/engine/AdTrace.h"
#include "shell/AnalyticsHooks.h"

namespace sk {

namespace {
/// An id the configuration server may send that has no SDK behind it.
AdSdkDescription reservedId(SdkId id, const char* name) {
    AdSdkDescription sdk;
    sdk.id = id;
    sdk.name = name;
    return sdk;
}
} // namespace

void registerAdSdks() {
    // The ad SDKs, one line each. The ids without an adapter are named so that the trace and the report
    // can say which one a list reached. Ids beyond UnitSdk reach the lists only when a supported set
    // admits them ("ads.dev-all-sdks").
    static const bool registered = [] {
        AdSdks::add(unitSdkDescription());
        AdSdks::add(zoneSdkDescription());
        AdSdks::add(reservedId(SdkId::ReservedSdk5, "ReservedSdk5"));
        AdSdks::add(placementSdkDescription());
        AdSdks::add(reservedId(SdkId::ReservedSdk7, "ReservedSdk7"));
        return true;
    }();
    (void)registered;
}

void addAdObjects(Runtime& rt) {
    registerAdSdks();
    rt.build([&] {
        // The analytics hooks and the adapters come first: they must be in place before the first ad
        // request, which follows the engine's configuration replies.
        SceneObject& hooks = rt.createObject("AnalyticsHooks");
        hooks.addComponent<AnalyticsHooks>();
        rt.dontDestroyOnLoad(hooks);
        for (const AdSdkDescription& sdk : AdSdks::all()) {
            if (sdk.install) {
                AdEngine::sdkAdapters.add(sdk.id, AdTrace::traced(sdk.id, sdk.install(rt)));
            }
        }
        SceneObject& engine = rt.createObject("AdEngine");
        engine.addComponent<AdEngine>();
        rt.dontDestroyOnLoad(engine);
    });
}

} // namespace sk
