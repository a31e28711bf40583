/*
 * The clip loader is checked against WAV images built byte by byte and against files from the
 * project's own writer. A layout description is turned into bytes, saved in the temporary
 * directory and loaded back, so the expected samples do not depend on the writer. Malformed inputs
 * mostly start from a loadable layout with an edit applied, and the error must contain the
 * matching words. File names are fixed, so cases that share one rely on running one after the
 * other.
 */
#include "AudioTestSupport.h"

#include "platform/audio/WavFileOutput.h"
#include "platform/core/Error.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace sk;

namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("skarvel_audio_" + name)).string();
}

void putU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
// The size field holds the body length without the pad byte, so a 3-byte body takes 4 + 4 + 3 + 1
// = 12 bytes but records 3. A reader has to skip the pad itself to find the next chunk.
void appendChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body) {
    b.insert(b.end(), id, id + 4);
    const size_t at = b.size();
    b.resize(b.size() + 4);
    putU32(b, at, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) {
        b.push_back(0);
    }
}

/// The fields of a WAV file that the reader looks at; bytes() lays them out.
struct WavLayout {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    int blockAlign = -1;    ///< -1: consistent with channels and bits
    uint16_t subFormat = 0; ///< for tag 0xFFFE
    std::vector<uint8_t> data;
    bool withFormat = true;
    bool withData = true;
    std::vector<uint8_t> extraChunk; ///< an unrelated chunk before the data, when not empty

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        if (withFormat) {
            // The extensible tag needs the 40-byte form, because the real sample format sits at
            // offset 24; 16 bytes hold the plain fields.
            std::vector<uint8_t> f(tag == 0xFFFE ? 40 : 16);
            putU16(f, 0, tag);
            putU16(f, 2, channels);
            putU32(f, 4, rate);
            // Stereo 32-bit float gives 2 * 32 / 8 = 8 bytes per frame. An explicit value, zero
            // included, replaces this and also feeds the byte rate below.
            const uint16_t align = blockAlign >= 0 ? static_cast<uint16_t>(blockAlign)
                                                   : static_cast<uint16_t>(channels * bits / 8);
            putU32(f, 8, rate * align);
            putU16(f, 12, align);
            putU16(f, 14, bits);
            if (tag == 0xFFFE) {
                putU16(f, 16, 22);
                putU16(f, 24, subFormat);
            }
            appendChunk(b, "fmt ", f);
        }
        if (!extraChunk.empty()) {
            appendChunk(b, "LIST", extraChunk);
        }
        if (withData) {
            appendChunk(b, "data", data);
        }
        // Patched last, when every chunk is in place; the count leaves out the 8 bytes of the RIFF
        // id and this field.
        putU32(b, 4, static_cast<uint32_t>(b.size() - 8));
        return b;
    }
};

// The cast to unsigned keeps the two's complement bits, so -32768 becomes 0x8000 and is stored low
// byte first as 00 80.
std::vector<uint8_t> pcm16(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> d(values.size() * 2);
    size_t i = 0;
    for (int16_t v : values) {
        putU16(d, 2 * i++, static_cast<uint16_t>(v));
    }
    return d;
}
std::vector<uint8_t> float32(std::initializer_list<float> values) {
    std::vector<uint8_t> d(values.size() * 4);
    size_t i = 0;
    for (float v : values) {
        std::memcpy(d.data() + 4 * i++, &v, 4);
    }
    return d;
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = tempPath(name);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller opens the path. An existing file is truncated, so a shorter case leaves no tail of a
    // longer one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace

TEST(AudioClip, FromSamplesKeepsFormatAndLength) {
    auto c = AudioClip::fromSamples("beep", std::vector<float>(9600, 0.5f), 2);
    EXPECT_EQ(c->name(), "beep");
    EXPECT_EQ(c->channels(), 2);
    EXPECT_EQ(c->sampleRate(), 48000);
    EXPECT_EQ(c->frames(), 4800u);
    EXPECT_FLOAT_EQ(c->length(), 0.1f);
    EXPECT_FLOAT_EQ(c->peak(), 0.5f);
}

// In order: a sample count that leaves half a stereo frame, an unsupported channel count, and a
// zero rate.
TEST(AudioClip, FromSamplesRejectsBadLayouts) {
    EXPECT_THROW(AudioClip::fromSamples("a", {0, 0, 0}, 2), ConfigurationError);
    EXPECT_THROW(AudioClip::fromSamples("a", {0}, 3), ConfigurationError);
    EXPECT_THROW(AudioClip::fromSamples("a", {0}, 1, 0), ConfigurationError);
}

TEST(AudioClip, WavWriterOutputReadsBackWithinQuantisation) {
    const std::string path = tempPath("roundtrip.wav");
    std::vector<float> written(2 * 3000);
    for (size_t i = 0; i < written.size(); ++i) {
        // Odd indices are the right side and get the opposite sign, so swapped channels would not
        // go unnoticed.
        written[i] = 0.9f * std::sin(0.013f * static_cast<float>(i)) * (i % 2 ? -1.f : 1.f);
    }
    written[10] = 1.5f; // clamped on the way out
    written[11] = -1.f;
    {
        // The inner scope destroys the writer before the load; until then the header is not final.
        WavFileOutput out(path);
        out.write(written.data(), 1000);
        out.write(written.data() + 2000, 2000); // header patched on destruction
    }
    auto clip = AudioClip::loadWav(path);
    EXPECT_EQ(clip->name(), "skarvel_audio_roundtrip");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->sampleRate(), 48000);
    ASSERT_EQ(clip->frames(), 3000u);
    auto back = clip->samples();
    for (size_t i = 0; i < written.size(); ++i) {
        // Rounding to a 16-bit step of 1 / 32767 is off by at most half a step, about 0.000015;
        // the 1e-7 leaves room for float arithmetic.
        EXPECT_NEAR(back[i], std::clamp(written[i], -1.f, 1.f), 0.5f / 32767.f + 1e-7f) << "sample " << i;
    }
    EXPECT_EQ(back[10], 1.f);
    EXPECT_EQ(back[11], -1.f);
    std::filesystem::remove(path);
}

TEST(AudioClip, WavWriterReportsAnUncreatableFile) {
    EXPECT_THROW(WavFileOutput("/nonexistent-dir/x.wav"), IoError);
}

TEST(AudioClip, LoadsEachSupportedLayout) {
    struct Case {
        const char* name;
        WavLayout layout;
        int channels;
        int rate;
        std::vector<float> samples;
    };
    WavLayout pcmMono;
    // The divisor is 32767, so 16384 gives slightly more than 0.5, and -32768, which would give
    // -1.00003, is expected as -1.
    pcmMono.data = pcm16({0, 32767, -32767, -32768, 16384});
    WavLayout floatStereo;
    floatStereo.tag = 3;
    floatStereo.bits = 32;
    floatStereo.channels = 2;
    floatStereo.rate = 44100;
    floatStereo.data = float32({0.25f, -0.5f, 1.f, -1.f});
    WavLayout extensible;
    extensible.tag = 0xFFFE;
    extensible.subFormat = 1;
    extensible.data = pcm16({100, -100});
    extensible.extraChunk = {1, 2, 3}; // odd size: padded to even before the data chunk
    const Case cases[] = {
        {"pcm mono", pcmMono, 1, 48000, {0.f, 1.f, -1.f, -1.f, 16384.f / 32767.f}},
        {"float stereo", floatStereo, 2, 44100, {0.25f, -0.5f, 1.f, -1.f}},
        {"extensible with padded chunk", extensible, 1, 48000, {100.f / 32767.f, -100.f / 32767.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = AudioClip::loadWav(writeFile("layout.wav", c.layout.bytes()));
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->sampleRate(), c.rate);
        ASSERT_EQ(clip->samples().size(), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_FLOAT_EQ(clip->samples()[i], c.samples[i]);
        }
    }
    std::filesystem::remove(tempPath("layout.wav"));
}

TEST(AudioClip, MalformedWavIsRejectedWithAClearMessage) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        const char* message;
    };
    auto layout = [](const std::function<void(WavLayout&)>& edit) {
        // edit is captured by value: the reference parameter is bound to a temporary that is gone
        // by the time the loop calls the returned function.
        return [edit] {
            WavLayout s;
            // Mono 16-bit PCM with 8 data bytes is a loadable start, so the edit causes the error.
            // Some edits break a second rule too: with 3 channels a frame is 6 bytes and 8 is no
            // multiple, yet the channel count must be what gets reported.
            s.data = pcm16({1, 2, 3, 4});
            edit(s);
            return s.bytes();
        };
    };
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>{}; }, "not a RIFF/WAVE file"},
        {"not riff", [] { return std::vector<uint8_t>(64, 'x'); }, "not a RIFF/WAVE file"},
        {"no format", layout([](WavLayout& s) { s.withFormat = false; }), "no format chunk"},
        {"no data", layout([](WavLayout& s) { s.withData = false; }), "no data chunk"},
        {"8-bit", layout([](WavLayout& s) { s.bits = 8; }), "8-bit PCM is not supported"},
        {"24-bit", layout([](WavLayout& s) { s.bits = 24; }), "24-bit PCM is not supported"},
        {"adpcm", layout([](WavLayout& s) { s.tag = 2; }), "sample format 2 is not supported"},
        {"64-bit float", layout([](WavLayout& s) { s.tag = 3, s.bits = 64; }),
         "64-bit float is not supported"},
        {"3 channels", layout([](WavLayout& s) { s.channels = 3; }), "3 channels"},
        {"zero rate", layout([](WavLayout& s) { s.rate = 0; }), "sample rate 0"},
        {"block size", layout([](WavLayout& s) { s.blockAlign = 3; }), "block size 3"},
        {"partial frame", layout([](WavLayout& s) {
             // Three samples are 6 bytes while a stereo frame takes 4, which makes one and a half
             // frames.
             s.channels = 2, s.data = pcm16({1, 2, 3});
         }),
         "not a whole number of frames"},
        {"truncated data",
         [] {
             WavLayout s;
             s.data = pcm16({1, 2, 3, 4});
             auto b = s.bytes();
             // The data chunk comes last and declares 8 bytes; cutting 3 leaves 5, with the size
             // field unchanged.
             b.resize(b.size() - 3);
             return b;
         },
         "runs past the end of the file"},
        {"nan sample", layout([](WavLayout& s) {
             s.tag = 3, s.bits = 32, s.data = float32({0.f, std::nanf("")});
         }),
         "sample 1 is not a finite number"},
    };
    const std::string path = tempPath("bad.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("bad.wav", c.bytes());
        // A try block in place of EXPECT_THROW gives access to the message, which must hold both
        // the reason and the path. Failures here are non-fatal, so the remaining cases still run.
        try {
            AudioClip::loadWav(path);
            ADD_FAILURE() << "accepted";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(path);
    EXPECT_THROW(AudioClip::loadWav(tempPath("does-not-exist.wav")), IoError);
}
