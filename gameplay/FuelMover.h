#pragma once
// The fuel-pickup effect: rises 6 units while it shrinks away, and is gone 1 s after it started.

#include "platform/scene/Component.h"

namespace sk {

class FuelMover : public Component {
    SK_COMPONENT(FuelMover)
    void start() override;
};

} // namespace sk
