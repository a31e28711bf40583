#include "gameplay/FuelMover.h"

#include "platform/scene/Runtime.h"
#include "platform/tween/Tween.h"

namespace sk {

void FuelMover::start() {
    TweenParams rise;
    rise.time = 0.5f;
    tween::moveTo(objectRef(), transform().position() + Vec3{0, 6, 0}, rise);
    TweenParams shrink;
    shrink.time = 0.5f;
    shrink.delay = 0.2f;
    shrink.ease = Ease::EaseInOutBounce;
    tween::scaleTo(objectRef(), {0, 0, 0}, shrink);
    // Gone after 1 s whether or not the tweens have finished.
    runtime().destroy(object(), 1.0f);
}

} // namespace sk
