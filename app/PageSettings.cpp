#include "app/PageSettings.h"

#include "ads/engine/AdSdkDescription.h"
#include "ads/scene/AdSceneSetup.h"

#include <optional>

namespace sk {

bool settableFromAddress(std::string_view name) {
    // An ad SDK's sandbox: the behaviour of its test ads, never its account and slot ids or test mode.
    registerAdSdks();
    if (const std::optional<bool> sandbox = AdSdks::settableFromAddress(name)) {
        return *sandbox;
    }
    static constexpr std::string_view prefixes[] = {"web.", "art."};
    for (std::string_view p : prefixes) {
        if (name.starts_with(p)) {
            return true;
        }
    }
    static constexpr std::string_view names[] = {"app.version",       "app.language",  "net.reachability",
                                                 "social.fail",       "ads.inspector", "ads.inspector.open",
                                                 "ads.inspector.page"};
    for (std::string_view n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

} // namespace sk
