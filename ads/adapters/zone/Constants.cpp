/*
 * Holds the ids that the ZoneSdk adapter passes to its SDK, starting from the sandbox's test ids.
 * load() replaces them with the values from the settings and checks the form of each, so it has to
 * run before the first configuration or request that should use the configured ids. The fields are
 * thread_local, so a load changes them for the calling thread only.
 */
#include "ads/adapters/zone/Constants.h"

#include "platform/adsdk/ZoneSdk.h"
#include "platform/core/DeviceLog.h"
#include "platform/core/SettingRegistry.h"
#include "platform/core/Settings.h"
#include "platform/scene/StaticReset.h"

#include <algorithm>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingText("zonesdk.app-id", sk::ZoneSdkTestIds::appId, "the ZoneSdk app id"),
    sk::settingText("zonesdk.interstitial-zone-id", sk::ZoneSdkTestIds::interstitialZone,
                    "the interstitial zone's id"),
    sk::settingText("zonesdk.adview-zone-id", sk::ZoneSdkTestIds::adViewZone, "the banner zone's id"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

thread_local std::string Constants::AppID = ZoneSdkTestIds::appId;
thread_local std::string Constants::InterstitialZoneID = ZoneSdkTestIds::interstitialZone;
thread_local std::string Constants::AdViewZoneID = ZoneSdkTestIds::adViewZone;
thread_local std::string Constants::CurrencyZoneID = ZoneSdkTestIds::currencyZone;

// Repeats the initialisers above; a changed default has to be changed in both places, or a reset
// would bring back a different id.
SK_STATIC_RESET([] {
    Constants::AppID = ZoneSdkTestIds::appId;
    Constants::InterstitialZoneID = ZoneSdkTestIds::interstitialZone;
    Constants::AdViewZoneID = ZoneSdkTestIds::adViewZone;
    Constants::CurrencyZoneID = ZoneSdkTestIds::currencyZone;
});

namespace {
// The length test comes first and also keeps the iterator offset below within the string. For
// "app" the length must be 3 + 18 = 21, for "vz" 2 + 18 = 20; an upper-case "A" among the digits
// fails.
bool prefixedHex(std::string_view id, std::string_view prefix) {
    if (id.size() != prefix.size() + 18 || !id.starts_with(prefix)) {
        return false;
    }
    return std::all_of(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
} // namespace

bool Constants::isAppId(std::string_view id) {
    return prefixedHex(id, "app");
}

bool Constants::isZoneId(std::string_view id) {
    return prefixedHex(id, "vz");
}

void Constants::load(const Settings& settings, DeviceLog& log) {
    auto read = [&](std::string& field, const char* name, bool appId) {
        // Stored before the check, so a malformed value replaces the earlier id as well. "app"
        // with 17 digits is logged as needing 21 characters and having 20.
        field = settings.get(name);
        if (!(appId ? isAppId(field) : isZoneId(field))) {
            log.write(std::string("ZoneSdk: setting ") + name + " is malformed: it must be " +
                      (appId ? "\"app\"" : "\"vz\"") + " followed by 18 lower-case hexadecimal digits (" +
                      (appId ? "21" : "20") + " characters); it has " + std::to_string(field.size()) +
                      " characters; it is used as given.");
        }
    };
    read(AppID, "zonesdk.app-id", true);
    read(InterstitialZoneID, "zonesdk.interstitial-zone-id", false);
    read(AdViewZoneID, "zonesdk.adview-zone-id", false);
    read(CurrencyZoneID, "zonesdk.currency-zone-id", false);
}

} // namespace sk
