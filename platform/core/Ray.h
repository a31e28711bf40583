#pragma once
// A half-line in world space: what a camera casts through a screen point and the physics tests against
// colliders.

#include "platform/core/Math.h"

namespace sk {

struct Ray {
    Vec3 origin;
    Vec3 direction; ///< need not be normalised
};

} // namespace sk
