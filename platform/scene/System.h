#pragma once
// An engine system (tweens, physics, rendering, a service polled once per frame): added to a runtime with
// Runtime::addSystem and driven by it at fixed stages of the frame. Kept apart from Runtime.h so that a
// system's header needs only this and a forward declaration of the runtime.

namespace sk {

class SceneObject;

/// The stages of a frame at which the runtime calls every system, in this order (see Runtime.h).
/// Drawn follows AfterGui (and ends a paused frame): everything of the frame's picture has been asked for by
/// then.
enum class FrameStage { Input, AfterTimers, Physics, Visibility, Render, AfterGui, Drawn, EndOfFrame };

/// An engine system driven by the runtime at fixed stages of the frame.
class System {
public:
    virtual ~System() = default;
    virtual void onStage(FrameStage /*stage*/) {}
    /// Called for frames stepped while the runtime is paused (a full-screen ad is up).
    virtual void onPausedFrame() {}
    /// Called between frames, outside any frame's work, by a front-end that has time to spare there
    /// (see Runtime::betweenFrames). Work that need not be in a frame but is due soon goes here.
    virtual void onBetweenFrames() {}
    /// An object is about to be freed (its components' onDestroy has run).
    virtual void onObjectDestroyed(SceneObject& /*obj*/) {}
};

} // namespace sk
