#pragma once
// One description per ad SDK, and the catalog every part of the ad layer reads them from: the trace's
// names, the inspector's rows, the report, the development set of all SDKs, the ad scene's adapters, and
// the settings registry (its sandbox settings, their types and ranges, and which of them a page address
// may set).
//
// A new SDK is its own folder (its adapter and, where there is one, its sandbox) that provides a
// description with an install function, and one line in the registration table (ads/scene); nothing
// else names it.

#include "ads/engine/AdSdkAdapter.h"
#include "platform/core/SettingRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class Runtime;

struct AdSdkDescription {
    SdkId id{};
    std::string name;           ///< "UnitSdk": the trace, the inspector and the report show it
    std::string settingsPrefix; ///< "unitsdk": the sandbox's settings; empty for an SDK without one
    std::string slot;           ///< "unit": the word of the per-slot settings
    /// The keys of the sandbox's test ads, each a setting for every slot ("<prefix>.<key>") and for one
    /// ("<prefix>.<slot>.<slot id>.<key>"). A sandbox's own table (UnitSdk::slotKeys()), which must
    /// outlive the description, as a static table does.
    std::span<const SettingDecl> slotKeys;
    /// The sandbox's other settings, by their full names ("unitsdk.init-delay").
    std::span<const SettingDecl> sdkSettings;
    std::vector<AdFormat> formats; ///< the formats it serves
    /// Joins the supported sets (for the formats it serves) only with "ads.dev-all-sdks".
    bool developmentOnly = false;
    /// Installs the SDK (its sandbox system when the front-end has added none, any objects it needs; call
    /// it inside a scene build) and returns its adapter. Empty for an id that has no adapter.
    std::function<std::shared_ptr<AdSdkAdapter>(Runtime&)> install;
};

/// The descriptions, in the order they were added. Process-wide: they describe the build, not a run.
class AdSdks {
public:
    /// Adds `sdk`, or replaces the description of its id, and declares its sandbox settings
    /// (platform/core/SettingRegistry.h).
    static void add(AdSdkDescription sdk);
    /// The description of `id`, or null.
    static const AdSdkDescription* find(SdkId id);
    static const std::vector<AdSdkDescription>& all();
    /// Takes back a description (a test's own SDK).
    static void remove(SdkId id);
    /// The ids that have an adapter in `adapters`: the described SDKs in their order, then any other.
    static std::vector<SdkId> withAdapters(const AdSdkTable& adapters);
};

} // namespace sk
