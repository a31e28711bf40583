#include "gameplay/FuelMover.h"

#include "platform/scene/Runtime.h"
#include "platform/tween/TweenSystem.h"

namespace sk {

void FuelMover::start() {
    TweenSystem& tweens = runtime().system<TweenSystem>();
    TweenParams rise;
    rise.time = 0.5f;
    tweens.moveTo(objectRef(), transform().position() + Vec3{0, 6, 0}, rise);
    TweenParams shrink;
    shrink.time = 0.5f;
    shrink.delay = 0.2f;
    shrink.ease = Ease::EaseInOutBounce;
    tweens.scaleTo(objectRef(), {0, 0, 0}, shrink);
    runtime().destroy(object(), 1.0f);
}

} // namespace sk
