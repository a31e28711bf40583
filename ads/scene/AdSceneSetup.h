#pragma once
// Scene content of the ad layer: the objects that must exist from the first scene on and survive every
// scene load. A scene builder calls addAdObjects(rt) and needs to know nothing else.

#include "platform/scene/Runtime.h"

namespace sk {

/// Adds the description of every ad SDK of the registration table to AdSdks (once; later calls do
/// nothing): UnitSdk, ZoneSdk, PlacementSdk and the reserved ids 5 and 7.
void registerAdSdks();

/// Registers the ad SDKs, creates the persistent objects "AnalyticsHooks" and "AdEngine" with their
/// components, and installs the adapter of every described SDK into AdEngine::sdkAdapters (UnitSdk with
/// its persistent "AdsManager"), each with its sandbox system when the front-end has added none.
void addAdObjects(Runtime& rt);

} // namespace sk
