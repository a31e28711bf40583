/*
 * Collects functions during start-up and runs them in registration order.
 */
#include "platform/scene/StaticReset.h"

#include <vector>

namespace sk {

namespace {
std::vector<void (*)()>& registry() {
    // Built on first use, whatever order files initialise in.
    static std::vector<void (*)()> fns;
    return fns;
}
} // namespace

StaticReset::StaticReset(void (*fn)()) {
    registry().push_back(fn);
}

void StaticReset::runAll() {
    for (auto fn : registry()) {
        fn();
    }
}

} // namespace sk
