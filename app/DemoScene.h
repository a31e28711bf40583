#pragma once
// A small scene that exercises the engine without the game: a moving object, a looping tween and a
// repeating timed call, drawn by one camera. Used by `skarvel --scene Demo` and the engine's own tests.

#include "platform/scene/Runtime.h"

namespace sk::app {

/// Registers the scene "Demo".
void registerDemoScene(Runtime& rt);

} // namespace sk::app
