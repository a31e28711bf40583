#include "ads/engine/AdSdkDescription.h"

#include "platform/core/SettingRegistry.h"

#include <algorithm>

namespace sk {

namespace {
std::vector<AdSdkDescription>& catalog() {
    static std::vector<AdSdkDescription> sdks;
    return sdks;
}
/// The sandbox's settings in the registry: "<prefix>.<key>" with the key's default and, for a slot key,
/// "<prefix>.<slot>.*.<key>" without one (a slot falls back to the SDK-wide value). A name the sandbox
/// or the adapter declares itself (with the code that reads it) keeps that declaration.
void declareSandboxSettings(const AdSdkDescription& sdk) {
    if (sdk.settingsPrefix.empty()) {
        return;
    }
    std::vector<std::string> names;
    names.reserve(sdk.sandboxKeys.size() * 2);
    for (const AdSandboxKey& k : sdk.sandboxKeys) {
        const SettingType type = k.kind == AdSandboxKey::Kind::Bool      ? SettingType::Bool
                                 : k.kind == AdSandboxKey::Kind::Int     ? SettingType::Int
                                 : k.kind == AdSandboxKey::Kind::Decimal ? SettingType::Decimal
                                                                         : SettingType::Text;
        const std::string help = sdk.name + " sandbox: " + std::string(k.key);
        SettingDecl every{names.emplace_back(sdk.settingsPrefix + "." + std::string(k.key)),
                          type,
                          {},
                          k.lo,
                          k.hi,
                          k.fromAddress,
                          help};
        if (!SettingRegistry::find(every.name)) {
            SettingRegistry::declareCopies({&every, 1});
        }
        if (k.slot) {
            const std::string one = help + ", for one " + sdk.slot;
            SettingDecl slot = every;
            slot.name = names.emplace_back(sdk.settingsPrefix + "." + sdk.slot + ".*." + std::string(k.key));
            slot.defaultValue = {};
            slot.help = one;
            if (!SettingRegistry::find(slot.name)) {
                SettingRegistry::declareCopies({&slot, 1});
            }
        }
    }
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
