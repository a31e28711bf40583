#pragma once
// Shorthands for starting tweens from an object alone: each finds the runtime's TweenSystem through the
// object (ConfigurationError when the front-end added none) and forwards to it.
//
//   sk::tween::moveTo(GameOverMenu, {0, 0, -5}, params);

#include "platform/scene/Runtime.h"
#include "platform/tween/TweenSystem.h"

namespace sk::tween {

inline TweenSystem& systemOf(const ObjectRef& obj) {
    return obj->runtime().system<TweenSystem>();
}

inline TweenId moveTo(ObjectRef obj, Vec3 worldPosition, const TweenParams& p = {}) {
    return systemOf(obj).moveTo(obj, worldPosition, p);
}
inline TweenId moveLocalTo(ObjectRef obj, Vec3 localPosition, const TweenParams& p = {}) {
    return systemOf(obj).moveLocalTo(obj, localPosition, p);
}
inline TweenId scaleTo(ObjectRef obj, Vec3 scale, const TweenParams& p = {}) {
    return systemOf(obj).scaleTo(obj, scale, p);
}
inline TweenId punchScale(ObjectRef obj, Vec3 amount, const TweenParams& p = {}) {
    return systemOf(obj).punchScale(obj, amount, p);
}
inline TweenId fadeTo(ObjectRef obj, float alpha, const TweenParams& p = {}) {
    return systemOf(obj).fadeTo(obj, alpha, p);
}
inline TweenId valueTo(ObjectRef target, float from, float to, const TweenParams& p = {}) {
    return systemOf(target).valueTo(target, from, to, p);
}
inline void stop(ObjectRef obj, TweenId id) {
    systemOf(obj).stop(id);
}
inline void stopAll(ObjectRef obj) {
    systemOf(obj).stopAll(obj);
}

} // namespace sk::tween
