#include "ads/engine/AdSdkDescription.h"

#include "platform/core/SettingRegistry.h"

#include <algorithm>

namespace sk {

namespace {
std::vector<AdSdkDescription>& catalog() {
    static std::vector<AdSdkDescription> sdks;
    return sdks;
}
/// The sandbox's settings in the registry. A sandbox declares the same tables itself (it is used without
/// the ad layer too); a declaration the same as an earlier one is skipped, so this only adds the
/// settings of an SDK whose tables no code declares (one without a sandbox of its own).
void declareSandboxSettings(const AdSdkDescription& sdk) {
    if (sdk.settingsPrefix.empty()) {
        return;
    }
    SettingRegistry::declarePerId(sdk.settingsPrefix + ".", sdk.slot + ".", sdk.slotKeys);
    SettingRegistry::declareCopies(sdk.sdkSettings);
}
} // namespace

void AdSdks::add(AdSdkDescription sdk) {
    declareSandboxSettings(sdk);
    std::vector<AdSdkDescription>& sdks = catalog();
    for (AdSdkDescription& known : sdks) {
        if (known.id == sdk.id) {
            known = std::move(sdk);
            return;
        }
    }
    sdks.push_back(std::move(sdk));
}

const AdSdkDescription* AdSdks::find(SdkId id) {
    for (const AdSdkDescription& sdk : catalog()) {
        if (sdk.id == id) {
            return &sdk;
        }
    }
    return nullptr;
}

const std::vector<AdSdkDescription>& AdSdks::all() {
    return catalog();
}

void AdSdks::remove(SdkId id) {
    std::erase_if(catalog(), [id](const AdSdkDescription& sdk) { return sdk.id == id; });
}

std::vector<SdkId> AdSdks::withAdapters(const AdSdkTable& adapters) {
    std::vector<SdkId> out;
    for (const AdSdkDescription& sdk : catalog()) {
        if (adapters.find(sdk.id)) {
            out.push_back(sdk.id);
        }
    }
    for (SdkId id : adapters.ids()) {
        if (std::find(out.begin(), out.end(), id) == out.end()) {
            out.push_back(id);
        }
    }
    return out;
}

} // namespace sk
