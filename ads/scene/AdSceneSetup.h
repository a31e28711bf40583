#pragma once
// Scene content of the ad layer: the objects that must exist from the first scene on and survive every
// scene load. A scene builder calls addAdObjects(rt) and needs to know nothing else.

#include "platform/scene/Runtime.h"

namespace sk {

/// Creates the persistent objects "AnalyticsHooks", "AdsManager" and "AdEngine" with their components,
/// adds the UnitSdk sandbox system when the front-end has not added an UnitSdk, and installs the ZoneSdk
/// and PlacementSdk adapters (with their sandboxes when the front-end has added none).
void addAdObjects(Runtime& rt);

} // namespace sk
