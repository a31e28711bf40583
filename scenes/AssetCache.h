#pragma once
// The generated art and sound kept in files, so that a launch reads them (a few milliseconds) instead
// of painting and synthesising them again (about half a second). Each bank is one file named after a
// key: the version of the generators (a hash of their sources, set by the build) and the seed, so a
// change to either is a new file and a stale one is never read. A file ends with a checksum of all
// it holds: a damaged, short or foreign file is refused with the reason, and the caller makes the
// bank again. Files are written to a temporary name and renamed, so a reader (another instance, a
// test running beside) sees a whole file or none.

#include "scenes/art/ArtBank.h"
#include "scenes/assets/SoundBank.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sk {

namespace assetcache {

/// The file name of a bank ("art", "sound" or "prompts") for a seed under the current generators.
std::string fileName(const std::string& bank, uint32_t seed);

/// Writes the textures (all set), in their order; false with `why` set when they cannot be written.
/// `pixelsAt`, when given, receives the file offset of each texture's pixels.
bool saveTextures(const std::vector<std::shared_ptr<Texture>>& textures, const std::string& path,
                  std::string& why, std::vector<uint64_t>* pixelsAt = nullptr);
/// Reads textures written by saveTextures into the slots, in order, their pixels used where they lie in
/// the file where it can be mapped; false with `why` set (missing, damaged, another layout or count)
/// and the slots left as they were.
bool loadTextures(const std::string& path, const std::vector<std::shared_ptr<Texture>*>& slots,
                  std::string& why);

/// Writes the bank; false with `why` set when it cannot be written.
bool saveArt(const ArtBank& art, const std::string& path, std::string& why);
bool saveSound(SoundBank& sound, const std::string& path, std::string& why);
/// Reads a bank written by save*; false with `why` set (missing, damaged, another layout) and the
/// bank left as it was.
bool loadArt(const std::string& path, ArtBank& art, std::string& why);
bool loadSound(const std::string& path, SoundBank& sound, std::string& why);

} // namespace assetcache

} // namespace sk
