#include "app/PageSettings.h"

#include "ads/scene/AdSceneSetup.h"
#include "platform/core/SettingRegistry.h"

namespace sk {

void declareEverySetting() {
    registerAdSdks(); // the ad SDKs' descriptions declare their sandbox settings
}

bool settableFromAddress(std::string_view name) {
    declareEverySetting();
    const SettingDecl* d = SettingRegistry::find(name);
    return d && d->settableFromAddress;
}

} // namespace sk
