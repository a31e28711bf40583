#include "scenes/AssetCache.h"

#include "platform/core/InputFiles.h"
#include "platform/core/MappedFile.h"
#include "platform/core/PrivateFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef SKARVEL_ASSET_SOURCE_HASH
#define SKARVEL_ASSET_SOURCE_HASH "unversioned"
#endif

namespace sk::assetcache {

namespace {

constexpr uint32_t kMagic = 0x43415653; // "SVAC"
constexpr uint32_t kLayout = 4; // 2: sound samples on a 4-byte boundary; 3: pixels on a page; 4: 4-lane sum
/// Texture pixels start at a multiple of this offset in the file, so each texture's pixels fill memory
/// pages of their own where they lie mapped, which can then be given back one texture at a time.
constexpr size_t kPixelAlignment = 4096;
/// No bank comes near this; a larger file is not one of ours and is not read.
constexpr uint64_t kMaxFileBytes = uint64_t{512} << 20;

/// A fast 64-bit checksum over whole 8-byte words (and the tail), good for finding damage. The words
/// go to four lanes in turn, so the four multiply chains run side by side (a launch checks every byte
/// of the banks); adds that end on whole words give the same sum as one add of all their bytes.
struct Checksum {
    uint64_t lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                        0x27D4EB2F165667C5ull};
    uint64_t words = 0; ///< words added so far (tails count as one)
    static uint64_t step(uint64_t h, uint64_t w) {
        h = (h ^ w) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }
    void add(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        const auto word = [&](size_t at) {
            uint64_t w;
            std::memcpy(&w, p + at, 8);
            return w;
        };
        for (; i + 8 <= n && words % 4 != 0; i += 8, ++words) {
            lane[words % 4] = step(lane[words % 4], word(i));
        }
        uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
        for (; i + 32 <= n; i += 32, words += 4) {
            a = step(a, word(i));
            b = step(b, word(i + 8));
            c = step(c, word(i + 16));
            d = step(d, word(i + 24));
        }
        lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
        for (; i + 8 <= n; i += 8, ++words) {
            lane[words % 4] = step(lane[words % 4], word(i));
        }
        if (i < n) {
            uint64_t& h = lane[words++ % 4];
            for (; i < n; ++i) {
                h = step(h, p[i]);
            }
        }
    }
    uint64_t value() const { return step(step(step(lane[0], lane[1]), lane[2]), lane[3]); }
};

struct File {
    std::FILE* f = nullptr;
    Checksum sum;
    size_t pos = 0;      ///< bytes written or read so far
    size_t size = 0;     ///< the file's size, when reading
    std::string problem; ///< what is wrong with the content, when a check below found it
    /// The whole file mapped read-only, once mapWhole() found it can be (null otherwise).
    std::shared_ptr<const void> mapping;
    size_t mappedSize = 0;
    explicit File(std::FILE* file) : f(file) {}
    ~File() {
        if (f) {
            std::fclose(f);
        }
    }
    bool write(const void* data, size_t n) {
        sum.add(data, n);
        pos += n;
        return std::fwrite(data, 1, n, f) == n;
    }
    bool read(void* data, size_t n) {
        if (std::fread(data, 1, n, f) != n) {
            return false;
        }
        sum.add(data, n);
        pos += n;
        return true;
    }
    /// Reads `n` bytes into the checksum only, through a small buffer.
    bool skip(size_t n) {
        unsigned char buffer[1 << 15]; // a multiple of 8: the checksum sees the same words as one add
        while (n > 0) {
            const size_t step = std::min(n, sizeof buffer);
            if (!read(buffer, step)) {
                return false;
            }
            n -= step;
        }
        return true;
    }
    /// Zero bytes up to the next multiple of `alignment` (at most kPixelAlignment), so the samples or
    /// pixels that follow can be used where they lie.
    bool putPadding(size_t alignment = 4) {
        static constexpr unsigned char zero[kPixelAlignment] = {};
        return write(zero, (alignment - pos % alignment) % alignment);
    }
    bool getPadding(size_t alignment = 4) {
        unsigned char pad[kPixelAlignment];
        const size_t n = (alignment - pos % alignment) % alignment;
        return read(pad, n) && std::all_of(pad, pad + n, [](unsigned char b) { return b == 0; });
    }
    /// Maps the file, so that loaders can use the samples or pixels where they lie (files are replaced
    /// by renaming, never rewritten in place): their pages are in memory only while they are read, and
    /// the system can drop them again. Without a mapping they are read into memory.
    void mapWhole() { mapping = mapFileReadOnly(::fileno(f), mappedSize); }
    /// The next `n` bytes where they lie in the mapping, read past into the checksum (through a small
    /// buffer, so checking does not make the pages resident). Null when there is no mapping for them
    /// (the caller reads them instead); `failed` is set when the file ends before them.
    const unsigned char* takeMapped(size_t n, bool& failed) {
        if (!mapping || pos > mappedSize || n > mappedSize - pos) {
            return nullptr;
        }
        const auto* at = static_cast<const unsigned char*>(mapping.get()) + pos;
        failed = !skip(n);
        return at;
    }
    /// True when `n` more bytes (and the checksum after them) can still be in the file: every size a
    /// file declares is checked with this before anything is allocated for it.
    bool holds(uint64_t n) {
        if (pos <= size && n <= size - pos && size - pos - n >= sizeof(uint64_t)) {
            return true;
        }
        problem =
            "it declares " + byteCount(n) + " where " + byteCount(size > pos ? size - pos : 0) + " are left";
        return false;
    }
    template <class T> bool put(T v) { return write(&v, sizeof v); }
    template <class T> bool get(T& v) { return read(&v, sizeof v); }
    bool putString(const std::string& s) {
        return put(static_cast<uint32_t>(s.size())) && write(s.data(), s.size());
    }
    bool getString(std::string& s, uint32_t max) {
        uint32_t n = 0;
        if (!get(n) || n > max || !holds(n)) {
            return false;
        }
        s.resize(n);
        return read(s.data(), n);
    }
};

/// Writes through `body` to a temporary file beside `path`, then renames it into place.
template <class Body> bool writeAtomically(const std::string& path, std::string& why, Body&& body) {
    // Owner-only, like everything in the data folder.
    makePrivateFolders(std::filesystem::path(path).parent_path().string());
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    bool ok = false;
    {
        File out(openPrivateFile(tmp, "wb"));
        if (!out.f) {
            why = "cannot create " + tmp + ": " + std::strerror(errno);
            return false;
        }
        ok = out.put(kMagic) && out.put(kLayout) && body(out);
        const uint64_t sum = out.sum.value();
        ok = ok && out.write(&sum, sizeof sum) && std::fflush(out.f) == 0;
    }
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) {
        return true;
    }
    why = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
}

/// Opens `path`, checks its head, reads through `body`, then checks the checksum and the end.
template <class Body> bool readChecked(const std::string& path, std::string& why, Body&& body) {
    uint64_t size = 0;
    std::string cannot;
    File in(openRegularFile(path, kMaxFileBytes, cannot, &size));
    if (!in.f) {
        why = errno == ENOENT ? "no file " + path : cannot;
        return false;
    }
    in.size = static_cast<size_t>(size);
    uint32_t magic = 0, layout = 0;
    if (!in.get(magic) || magic != kMagic || !in.get(layout) || layout != kLayout) {
        why = path + " is not an asset file of this layout";
        return false;
    }
    if (!body(in)) {
        why = path + " is damaged (" +
              (in.problem.empty() ? "its content ends early or is malformed" : in.problem) + ")";
        return false;
    }
    const uint64_t expected = in.sum.value();
    uint64_t stored = 0;
    char extra = 0;
    if (std::fread(&stored, 1, sizeof stored, in.f) != sizeof stored || stored != expected ||
        std::fread(&extra, 1, 1, in.f) != 0) {
        why = path + " is damaged (its checksum does not match)";
        return false;
    }
    return true;
}

} // namespace

std::string fileName(const std::string& bank, uint32_t seed) {
    return bank + "-" + SKARVEL_ASSET_SOURCE_HASH + "-seed" + std::to_string(seed) + ".bin";
}

bool saveTextures(const std::vector<std::shared_ptr<Texture>>& all, const std::string& path, std::string& why,
                  std::vector<uint64_t>* pixelsAt) {
    if (pixelsAt) {
        pixelsAt->clear();
    }
    return writeAtomically(path, why, [&](File& out) {
        bool ok = out.put(static_cast<uint32_t>(all.size()));
        for (const std::shared_ptr<Texture>& t : all) {
            ok = ok && t && out.putString(t->name) && out.put(static_cast<int32_t>(t->width())) &&
                 out.put(static_cast<int32_t>(t->height())) &&
                 out.put(static_cast<uint8_t>(t->filter == FilterMode::Bilinear ? 1 : 0)) &&
                 out.putPadding(kPixelAlignment);
            if (ok && pixelsAt) {
                pixelsAt->push_back(out.pos);
            }
            ok = ok &&
                 out.write(std::as_const(*t).pixels(), static_cast<size_t>(t->width()) * t->height() * 4);
        }
        return ok;
    });
}

bool loadTextures(const std::string& path, const std::vector<std::shared_ptr<Texture>*>& slots,
                  std::string& why) {
    std::vector<std::shared_ptr<Texture>> loaded(slots.size());
    const bool ok = readChecked(path, why, [&](File& in) {
        // A texture's pages are given back when it has not been read for a while.
        in.mapWhole();
        uint32_t count = 0;
        if (!in.get(count) || count != slots.size()) {
            return false;
        }
        for (std::shared_ptr<Texture>& slot : loaded) {
            std::string name;
            int32_t w = 0, h = 0;
            uint8_t bilinear = 0;
            if (!in.getString(name, 256) || !in.get(w) || !in.get(h) || !in.get(bilinear) || w < 1 || h < 1 ||
                w > Texture::kMaxSize || h > Texture::kMaxSize || !in.getPadding(kPixelAlignment)) {
                return false;
            }
            const FilterMode filter = bilinear ? FilterMode::Bilinear : FilterMode::Nearest;
            const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
            if (!in.holds(bytes)) {
                return false;
            }
            std::shared_ptr<Texture> tex;
            bool failed = false;
            if (const unsigned char* at = in.takeMapped(bytes, failed)) {
                if (failed) {
                    return false;
                }
                tex = Texture::fromMappedPixels(w, h, filter, in.mapping,
                                                reinterpret_cast<const uint32_t*>(at));
            } else {
                tex = std::make_shared<Texture>(w, h, filter);
                if (!in.read(tex->pixels(), bytes)) {
                    return false;
                }
            }
            tex->name = std::move(name);
            slot = std::move(tex);
        }
        return true;
    });
    if (ok) {
        for (size_t i = 0; i < slots.size(); ++i) {
            *slots[i] = std::move(loaded[i]);
        }
    }
    return ok;
}

bool saveArt(const ArtBank& art, const std::string& path, std::string& why) {
    return saveTextures(art.all(), path, why);
}

bool loadArt(const std::string& path, ArtBank& art, std::string& why) {
    ArtBank loaded;
    if (!loadTextures(path, loaded.slots(), why)) {
        return false;
    }
    art = std::move(loaded);
    return true;
}

bool saveSound(SoundBank& sound, const std::string& path, std::string& why) {
    const auto slots = sound.slots();
    return writeAtomically(path, why, [&](File& out) {
        bool ok = out.put(static_cast<uint32_t>(slots.size()));
        for (const std::shared_ptr<AudioClip>* slot : slots) {
            const AudioClip* c = slot->get();
            ok = ok && c && out.putString(c->name()) && out.put(static_cast<int32_t>(c->channels())) &&
                 out.put(static_cast<int32_t>(c->sampleRate())) &&
                 out.put(static_cast<uint64_t>(c->samples().size())) && out.putPadding() &&
                 out.write(c->samples().data(), c->samples().size() * sizeof(float));
        }
        return ok;
    });
}

bool loadSound(const std::string& path, SoundBank& sound, std::string& why) {
    SoundBank loaded;
    const auto slots = loaded.slots();
    const bool ok = readChecked(path, why, [&](File& in) {
        // A clip's pages are in memory only once it is played.
        in.mapWhole();
        uint32_t count = 0;
        if (!in.get(count) || count != slots.size()) {
            return false;
        }
        for (std::shared_ptr<AudioClip>* slot : slots) {
            std::string name;
            int32_t channels = 0, rate = 0;
            uint64_t n = 0;
            if (!in.getString(name, 256) || !in.get(channels) || !in.get(rate) || !in.get(n) ||
                n > (uint64_t{1} << 28) || (channels != 1 && channels != 2) || rate < 1 || rate > 384000 ||
                n % static_cast<uint64_t>(channels) != 0 || !in.getPadding()) {
                return false;
            }
            const size_t bytes = static_cast<size_t>(n) * sizeof(float);
            if (!in.holds(bytes)) {
                return false;
            }
            bool failed = false;
            if (const unsigned char* at = in.takeMapped(bytes, failed)) {
                if (failed) {
                    return false;
                }
                const std::span<const float> samples(reinterpret_cast<const float*>(at),
                                                     static_cast<size_t>(n));
                *slot = AudioClip::fromMappedSamples(std::move(name), in.mapping, samples, channels, rate);
                continue;
            }
            std::vector<float> samples(static_cast<size_t>(n));
            if (!in.read(samples.data(), samples.size() * sizeof(float))) {
                return false;
            }
            *slot = AudioClip::fromSamples(std::move(name), std::move(samples), channels, rate);
        }
        return true;
    });
    if (ok) {
        sound = std::move(loaded);
    }
    return ok;
}

} // namespace sk::assetcache
