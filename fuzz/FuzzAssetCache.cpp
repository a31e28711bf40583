// A bank file as a damaged disk or another program leaves it: the input's first byte picks the reader
// (sound, or pictures for 1 to 8 slots), the rest is the file. Reading never crashes, never allocates
// more than the file could hold (libFuzzer's -rss_limit_mb and -malloc_limit_mb catch that), and a file
// that is read is refused or taken whole.

#include "scenes/AssetCache.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = [] {
        auto dir =
            std::filesystem::temp_directory_path() / ("skarvel-fuzz-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / "bank.bin").string();
    }();
    if (size == 0) {
        return 0;
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::string why;
    if (data[0] & 1) {
        sk::SoundBank sound;
        if (!sk::assetcache::loadSound(path, sound, why) && why.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<std::shared_ptr<sk::Texture>> textures(1 + (data[0] >> 1) % 8);
    std::vector<std::shared_ptr<sk::Texture>*> slots;
    for (auto& t : textures) {
        slots.push_back(&t);
    }
    const bool read = sk::assetcache::loadTextures(path, slots, why);
    for (const auto& t : textures) {
        if (read != (t != nullptr)) {
            std::abort(); // a refused file fills no slot, a read one fills every slot
        }
    }
    if (!read && why.empty()) {
        std::abort();
    }
    return 0;
}
