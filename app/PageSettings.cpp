#include "app/PageSettings.h"

#include <array>

namespace sk {

namespace {

/// One ad SDK sandbox: its prefix, the word that selects one ad slot ("unitsdk.unit.<id>.<key>"), the
/// behaviour keys a slot takes, and the keys of the SDK itself. Anything else under the prefix (the
/// account and slot ids, test mode) is refused.
struct SandboxFamily {
    std::string_view prefix;
    std::string_view slot;
    std::array<std::string_view, 10> slotKeys;
    std::array<std::string_view, 3> sdkKeys;
};

constexpr SandboxFamily kFamilies[] = {
    {"unitsdk.", "unit.", {"fill", "latency", "show", "duration", "format"}, {"init-delay", "init-fail"}},
    {"zonesdk.",
     "zone.",
     {"fill", "latency", "show", "duration", "expire", "rewarded", "reward-success", "reward-name",
      "reward-amount", "adview-report"},
     {"configure-delay", "configure"}},
    {"placementsdk.",
     "placement.",
     {"fill", "latency", "show", "duration", "teardown", "reward"},
     {"init-fail"}},
};

template <size_t N> bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::string_view k : keys) {
        if (!k.empty() && k == key) {
            return true;
        }
    }
    return false;
}

bool sandboxBehaviour(const SandboxFamily& f, std::string_view rest) {
    if (rest.starts_with(f.slot)) {
        // "<slot id>.<key>": the id only picks the slot the behaviour applies to.
        rest.remove_prefix(f.slot.size());
        const size_t dot = rest.rfind('.');
        return dot != std::string_view::npos && dot > 0 && listed(f.slotKeys, rest.substr(dot + 1));
    }
    return listed(f.slotKeys, rest) || listed(f.sdkKeys, rest);
}

} // namespace

bool settableFromAddress(std::string_view name) {
    for (const SandboxFamily& f : kFamilies) {
        if (name.starts_with(f.prefix)) {
            return sandboxBehaviour(f, name.substr(f.prefix.size()));
        }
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
