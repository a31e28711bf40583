#pragma once
// The generated art and sound of the game, painted and synthesised once per runtime and shared by every
// scene (generating them takes a noticeable fraction of a second, so scene reloads reuse them).
//
// The build makes them (make-game-assets) into the asset folder's "cache" folder, which is installed
// and packaged with the program: the game maps them from there and generates nothing at launch. A file
// of that folder that is missing or damaged is logged by name and the bank is made as a build without
// them would: read from the player's own cache ("assets.cache-dir", else the data folder), or made and
// written there.

#include "platform/scene/Runtime.h"
#include "scenes/art/ArtBank.h"
#include "scenes/assets/SoundBank.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sk {

struct GameAssets {
    ArtBank art;
    SoundBank sound;
    /// How many mapped files had been found damaged when the banks were last looked at.
    uint64_t damageSeen = 0;

    /// The runtime's assets, made on first use. A bank whose file was cut short while in use (it reads
    /// as zeros, see MappedFile.h) is made again here, so the next scene loaded has it whole.
    static GameAssets& of(Runtime& rt);

    /// The files of the banks of `seed` (art, sound and the ad prompts' pictures), by name.
    static std::vector<std::string> fileNames(uint32_t seed);
    /// Makes the banks of `seed` and writes them into `dir` under fileNames(seed); false with the reason
    /// when one cannot be written.
    static bool writeAll(const std::string& dir, uint32_t seed, std::string& why);
};

} // namespace sk
