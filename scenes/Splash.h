#pragma once
// The first scene, "Splash": the logo that fades in and out, the persistent ad objects, and the shell
// overlay with its consent dialog, exit prompt and screenshot key. It loads "Tarrowind".

#include "platform/scene/Runtime.h"

namespace sk {

inline constexpr const char* kSplashScene = "Splash";

/// Registers "Splash" and the resources the shell loads by name ("New GUISkin").
void registerSplash(Runtime& rt);

} // namespace sk
