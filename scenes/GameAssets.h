#pragma once
// The generated art and sound of the game, painted and synthesised once per runtime and shared by every
// scene (generating them takes a noticeable fraction of a second, so scene reloads reuse them).

#include "platform/scene/Runtime.h"
#include "scenes/art/ArtBank.h"
#include "scenes/assets/SoundBank.h"

namespace sk {

struct GameAssets {
    ArtBank art;
    SoundBank sound;

    /// The runtime's assets, made on first use.
    static GameAssets& of(Runtime& rt);
};

} // namespace sk
