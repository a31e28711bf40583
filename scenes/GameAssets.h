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
    /// How many mapped files had been found damaged when the banks were last looked at.
    uint64_t damageSeen = 0;

    /// The runtime's assets, made on first use. A bank whose file was cut short while in use (it reads
    /// as zeros, see MappedFile.h) is made again here, so the next scene loaded has it whole.
    static GameAssets& of(Runtime& rt);
};

} // namespace sk
