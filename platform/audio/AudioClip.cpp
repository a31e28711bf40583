/*
 * Builds clips from three kinds of storage: a vector the clip owns, a mapping kept alive by a
 * shared handle, or owned silence that is overwritten later. The factories run the same checks
 * before the private constructor, which divides by the channel count. Readers go through one span,
 * so they need not know where the samples lie. The WAV loader walks the chunks of a file held in
 * memory, validates the format, converts the samples to float and ends in the same factory as
 * owned samples.
 */
#include "platform/audio/AudioClip.h"

#include "platform/core/Error.h"
#include "platform/core/InputFiles.h"
#include "platform/core/MappedFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#if !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <fstream>
#include <iterator>

namespace sk {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Assembles the value byte by byte, low byte first, so it works at any alignment and on any host
// byte order.
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

[[noreturn]] void malformed(const std::string& path, const std::string& what) {
    throw IoError("WAV file '" + path + "': " + what);
}

struct WavFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// The caller has already checked that `size` bytes lie inside the file; the size checks here only
// make sure that the fields read are part of the chunk.
WavFormat parseFormat(const std::string& path, const uint8_t* p, uint32_t size) {
    if (size < 16) {
        malformed(path, "format chunk is too short (" + std::to_string(size) + " bytes)");
    }
    WavFormat f;
    f.tag = readU16(p);
    f.channels = readU16(p + 2);
    f.sampleRate = readU32(p + 4);
    f.blockAlign = readU16(p + 12);
    f.bits = readU16(p + 14);
    if (f.tag == kFormatExtensible) {
        // The real format is the first two bytes of the sub-format GUID.
        if (size < 40) {
            malformed(path, "extensible format chunk is too short (" + std::to_string(size) + " bytes)");
        }
        f.tag = readU16(p + 24);
    }
    // Past this point the tag is one of two values, which lets loadWav treat everything that is
    // not PCM as float.
    if (f.tag != kFormatPcm && f.tag != kFormatFloat) {
        malformed(path, "sample format " + std::to_string(f.tag) + " is not supported (16-bit PCM or float)");
    }
    if (f.tag == kFormatPcm && f.bits != 16) {
        malformed(path, std::to_string(f.bits) + "-bit PCM is not supported (16-bit only)");
    }
    if (f.tag == kFormatFloat && f.bits != 32) {
        malformed(path, std::to_string(f.bits) + "-bit float is not supported (32-bit only)");
    }
    if (f.channels != 1 && f.channels != 2) {
        malformed(path, std::to_string(f.channels) + " channels (mono or stereo only)");
    }
    if (f.sampleRate == 0 || f.sampleRate > 384000) {
        malformed(path, "sample rate " + std::to_string(f.sampleRate) + " is out of range");
    }
    // Stereo 16-bit gives 2 * 16 / 8 = 4 bytes per frame. A match also proves the block size is
    // not zero, and loadWav divides by it.
    if (f.blockAlign != f.channels * f.bits / 8) {
        malformed(path, "block size " + std::to_string(f.blockAlign) + " does not match " +
                            std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
    }
    return f;
}

} // namespace

// Members are initialised in the order the class declares them: m_view reads m_keep and m_samples,
// and m_frames reads m_view, so those declarations must keep their order. For an owning clip the
// view points into m_samples, which must therefore never be resized or reallocated.
AudioClip::AudioClip(std::string name, std::vector<float> samples, std::shared_ptr<const void> keep,
                     std::span<const float> view, int channels, int sampleRate)
    : m_name(std::move(name)), m_samples(std::move(samples)), m_keep(std::move(keep)),
      m_view(m_keep ? view : std::span<const float>(m_samples)), m_channels(channels),
      m_sampleRate(sampleRate), m_frames(m_view.size() / static_cast<size_t>(channels)) {}

namespace {

void checkClip(const std::string& name, size_t samples, int channels, int sampleRate) {
    // Tested first because the remainder below divides by the channel count.
    if (channels != 1 && channels != 2) {
        throw ConfigurationError("audio clip '" + name + "': " + std::to_string(channels) +
                                 " channels (mono or stereo only)");
    }
    if (sampleRate < 1 || sampleRate > 384000) {
        throw ConfigurationError("audio clip '" + name + "': sample rate " + std::to_string(sampleRate) +
                                 " is out of range");
    }
    if (samples % static_cast<size_t>(channels) != 0) {
        throw ConfigurationError("audio clip '" + name + "': " + std::to_string(samples) +
                                 " samples are not a whole number of stereo frames");
    }
}

} // namespace

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int sampleRate) {
    checkClip(name, samples.size(), channels, sampleRate);
    return std::shared_ptr<AudioClip>(
        new AudioClip(std::move(name), std::move(samples), nullptr, {}, channels, sampleRate));
}

std::shared_ptr<AudioClip> AudioClip::fromMappedSamples(std::string name, std::shared_ptr<const void> keep,
                                                        std::span<const float> samples, int channels,
                                                        int sampleRate) {
    checkClip(name, samples.size(), channels, sampleRate);
    // With no handle nothing guarantees that the memory outlives the clip, so the samples are
    // copied into a vector it owns.
    if (!keep) {
        return fromSamples(std::move(name), std::vector<float>(samples.begin(), samples.end()), channels,
                           sampleRate);
    }
    return std::shared_ptr<AudioClip>(
        new AudioClip(std::move(name), {}, std::move(keep), samples, channels, sampleRate));
}

std::shared_ptr<AudioClip> AudioClip::silentUntilFilled(std::string name, size_t frames, int channels,
                                                        int sampleRate) {
    // The max keeps a zero or negative channel count out of the multiplication; checkClip still
    // gets the original value and throws before the vector is sized.
    checkClip(name, frames * static_cast<size_t>(std::max(channels, 1)), channels, sampleRate);
    auto clip = fromSamples(std::move(name), std::vector<float>(frames * static_cast<size_t>(channels)),
                            channels, sampleRate);
    clip->m_awaiting = true;
    return clip;
}

bool AudioClip::fill(std::span<const float> samples) {
    // The count is in interleaved samples, not frames: a stereo clip of 100 frames takes exactly
    // 200.
    if (!m_awaiting || samples.size() != m_samples.size()) {
        return false;
    }
    // Copies into the existing storage, so m_view and spans already handed out by samples() stay
    // valid and see the new sound.
    std::copy(samples.begin(), samples.end(), m_samples.begin());
    m_awaiting = false;
    return true;
}

bool AudioClip::mappingDamaged() const {
    // The sk:: is needed because the member function hides the namespace function of the same
    // name.
    return m_keep && sk::mappingDamaged(m_keep);
}

void AudioClip::releasePlayed(size_t from, size_t to) const {
#if !defined(__EMSCRIPTEN__)
    if (!m_keep || from >= to || to > m_view.size()) {
        return;
    }
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Both ends round down to a page start. With 4096-byte pages and page-aligned data, samples
    // 1500 to 3000 are bytes 6000 to 12000, which become 4096 to 8192: the page holding `from`
    // goes whole, and the one holding `to` stays for a later call.
    const auto begin = reinterpret_cast<uintptr_t>(m_view.data() + from) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(m_view.data() + to) & ~(page - 1);
    const auto first = reinterpret_cast<uintptr_t>(m_view.data()) & ~(page - 1);
    if (end > begin && begin >= first) {
        // Clean pages of a read-only file mapping: dropping them loses nothing.
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
#else
    (void)from;
    (void)to;
#endif
}

float AudioClip::peak() const {
    float p = 0;
    for (float s : m_view) {
        // The running maximum comes first so that a NaN sample, which compares false, leaves it
        // unchanged. An empty clip gives 0.
        p = std::max(p, std::fabs(s));
    }
    return p;
}

std::shared_ptr<AudioClip> AudioClip::loadWav(const std::string& path) {
    std::string content, why;
    // Ten minutes of stereo float at 48 kHz is 230 MB: nothing the game plays comes near.
    if (!readRegularFile(path, uint64_t{256} << 20, content, why)) {
        throw IoError("WAV file cannot be read: " + why);
    }
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        malformed(path, "not a RIFF/WAVE file");
    }

    WavFormat format;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    size_t pos = 12;
    // A chunk header takes 8 bytes; a shorter tail ends the walk without an error.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint32_t size = readU32(chunk + 4);
        const size_t body = pos + 8;
        // Subtracting cannot wrap, since the loop condition keeps `body` within the file, whereas
        // adding an untested size to `body` could overflow a 32-bit size_t.
        if (size > bytes.size() - body) {
            malformed(path, "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                                "' runs past the end of the file");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            format = parseFormat(path, bytes.data() + body, size);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.data() + body;
            dataSize = size;
            // The walk stops at the first data chunk, so a format chunk has to come before it.
            break;
        }
        // A 5-byte chunk with its body at 20 puts the next header at 20 + 5 + 1 = 26.
        pos = body + size + (size & 1u); // chunks are padded to an even size
    }
    if (!haveFormat) {
        malformed(path, "no format chunk before the sample data");
    }
    // A data chunk of size zero passes, and yields a clip with no frames.
    if (!data) {
        malformed(path, "no data chunk");
    }
    if (dataSize % format.blockAlign != 0) {
        malformed(path, "data size " + std::to_string(dataSize) + " is not a whole number of frames");
    }

    // Counts samples across all channels: 400 bytes of 16-bit stereo are 200 samples, or 100
    // frames.
    const size_t count = dataSize / (format.bits / 8);
    std::vector<float> samples(count);
    if (format.tag == kFormatPcm) {
        for (size_t i = 0; i < count; ++i) {
            const auto v = static_cast<int16_t>(readU16(data + 2 * i));
            // Symmetric scale, the inverse of the writer's; -32768 lands just below -1 and is clamped.
            samples[i] = std::max(-1.f, static_cast<float>(v) / 32767.f);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t bits = readU32(data + 4 * i);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            // Float samples beyond -1..1 are kept as they are, but a NaN or infinity would spread
            // through every sum it entered.
            if (!std::isfinite(v)) {
                malformed(path, "sample " + std::to_string(i) + " is not a finite number");
            }
            samples[i] = v;
        }
    }
    // The clip is named after the file without directory or extension: "music/theme.wav" becomes
    // "theme".
    return fromSamples(std::filesystem::path(path).stem().string(), std::move(samples), format.channels,
                       static_cast<int>(format.sampleRate));
}

} // namespace sk
