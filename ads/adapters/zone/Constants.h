#pragma once
// The app's identifiers at ZoneSdk: its app id and the three zones it uses. They are account
// identifiers, so they come from settings ("zonesdk.app-id", "zonesdk.interstitial-zone-id",
// "zonesdk.adview-zone-id", "zonesdk.currency-zone-id"); the compiled defaults are the sandbox's test
// account. load() reads them when the adapter is installed and logs each one that does not have its
// form; a malformed id is still used as given, and ZoneSdk answers for it.

#include <string>
#include <string_view>

namespace sk {

class DeviceLog;
class Settings;

class Constants {
public:
    /// "app" followed by 18 lower-case hexadecimal digits.
    static thread_local std::string AppID;
    /// "vz" followed by 18 lower-case hexadecimal digits, as are the other two zones.
    static thread_local std::string InterstitialZoneID;
    /// Banner (ad view) zone.
    static thread_local std::string AdViewZoneID;
    /// Rewarded zone.
    static thread_local std::string CurrencyZoneID;

    /// Reads the four settings. A malformed one gets a log line naming the setting and the form it
    /// needs (the value itself is not logged).
    static void load(const Settings& settings, DeviceLog& log);

    static bool isAppId(std::string_view id);
    static bool isZoneId(std::string_view id);
};

} // namespace sk
