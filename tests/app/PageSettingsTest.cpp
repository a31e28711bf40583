// What the browser build's page address may set: the test ads' behaviour, never ids, test mode or
// addresses.

#include "app/PageSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(PageSettings, AddressSetsBehaviourButNoIdsTestModeOrAddresses) {
    struct Case {
        const char* name;
        bool settable;
    };
    const Case cases[] = {
        // UnitSdk: behaviour of the sandbox and of one ad unit; not the game ids, unit ids, test mode.
        {"unitsdk.show", true},
        {"unitsdk.fill", true},
        {"unitsdk.init-delay", true},
        {"unitsdk.unit.Rewarded_Android.show", true},
        {"unitsdk.unit.Rewarded_Android.latency", true},
        {"unitsdk.android-game-id", false},
        {"unitsdk.ios-game-id", false},
        {"unitsdk.android-banner-unit", false},
        {"unitsdk.ios-rewarded-unit", false},
        {"unitsdk.android-interstitial-unit", false},
        {"unitsdk.test-mode", false},
        {"unitsdk.unit.Rewarded_Android.game-id", false},
        {"unitsdk.unit.show", false},
        // ZoneSdk: not the app id or the three zone ids.
        {"zonesdk.reward-success", true},
        {"zonesdk.configure", true},
        {"zonesdk.zone.vz5a4db0c0de0000a101.expire", true},
        {"zonesdk.app-id", false},
        {"zonesdk.interstitial-zone-id", false},
        {"zonesdk.adview-zone-id", false},
        {"zonesdk.currency-zone-id", false},
        // PlacementSdk: not the three placement ids.
        {"placementsdk.teardown", true},
        {"placementsdk.placement.1000000000005702_1000000000000003.reward", true},
        {"placementsdk.banner-placement-id", false},
        {"placementsdk.interstitial-placement-id", false},
        {"placementsdk.rewarded-placement-id", false},
        // Everything else that is not on the short list.
        {"app.version", true},
        {"app.language", true},
        {"art.seed", true},
        {"render.threads", true},
        {"ads.inspector", true},
        {"ads.inspector.open", true},
        {"ads.inspector.slow-seconds", false},
        {"adconfig.base-url", false},
        {"adconfig.devpage-url", false},
        {"ads.dev-all-sdks", false},
        {"ads.preload", false},
        {"ads.interstitial.wait", false},
        {"app.developer-keys", false}, // a link cannot hand a player the keys that delete their progress
        {"app.data-dir", false},
        {"store.host", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sk::settableFromAddress(c.name), c.settable) << c.name;
    }
}

} // namespace
