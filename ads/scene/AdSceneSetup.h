#pragma once
// Scene content of the ad layer: the objects that must exist from the first scene on and survive every
// scene load. A scene builder calls addAdObjects(rt) and needs to know nothing else.

#include "platform/scene/Runtime.h"

namespace sk {

/// Creates the persistent objects "AnalyticsHooks" and "AdEngine" with their components, and installs
/// every ad SDK adapter of the registration table into AdEngine::sdkAdapters: UnitSdk (with its
/// persistent "AdsManager"), ZoneSdk and PlacementSdk, each with its sandbox system when the front-end
/// has added none.
void addAdObjects(Runtime& rt);

} // namespace sk
