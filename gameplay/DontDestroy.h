#pragma once
// Keeps its object (with the whole tree it belongs to) when another scene is loaded.

#include "platform/scene/Component.h"

namespace sk {

class DontDestroy : public Component {
    SK_COMPONENT(DontDestroy)
    void start() override;
};

} // namespace sk
