// make-web-assets: the build step that makes the browser's compact copies of the game's pictures and
// sounds.
//   make-web-assets OUT_DIR
//
// The browser build cannot ship the banks as they are (about 9 MB of pixels), so each picture goes into
// the page's data file as a lossless WebP, decoded by the browser itself before the game starts, and
// pictures.json says how to lay the decoded pixels out again: for each bank file, its size, the bytes
// that are not pixels (names, sizes, the checksum) and where each picture's pixels go. The page then
// holds the very file a native build makes, and the game checks and maps it as it does there.
//
// Browsers premultiply alpha while decoding, which rounds the colour of a see-through pixel, so a
// picture with transparency is stored opaque at twice its width: its colour on the left, its alpha
// (as grey) on the right. Opaque pictures come back from every decoder bit for bit.
//
// The sounds (6 MB of samples, most of it the music loop) go in as Ogg Opus, listed in sounds.json, and
// are decoded by the browser after the game has started (scenes/WebSounds.h). Each is encoded with a
// little of itself before and after it (as it repeats), which the page cuts off again: the codec then
// runs through the loops' seam as through any other moment, and they repeat without a click.

#include "ads/prompts/AdPromptArt.h"
#include "scenes/AssetCache.h"
#include "scenes/art/ArtBank.h"
#include "scenes/assets/SoundBank.h"

#include <nlohmann/json.hpp>
#include <opus/opusenc.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
    std::string name;            ///< file name in the pictures folder
    std::vector<uint8_t> packed; ///< RGB rows as stored (colour, then alpha as grey when see-through)
    int width = 0;               ///< of the stored picture
    int height = 0;
    std::vector<uint8_t> webp;
    std::string problem;
};

/// The texture's pixels as an opaque RGB picture: the colour, and beside it the alpha when any pixel is
/// see-through.
Picture pack(const sk::Texture& t, const std::string& name) {
    const int w = t.width(), h = t.height();
    const auto* px = reinterpret_cast<const uint8_t*>(t.pixels());
    bool seeThrough = false;
    for (size_t i = 0; i < static_cast<size_t>(w) * h && !seeThrough; ++i) {
        seeThrough = px[4 * i + 3] != 255;
    }
    Picture p;
    p.name = name;
    p.width = seeThrough ? 2 * w : w;
    p.height = h;
    p.packed.resize(static_cast<size_t>(p.width) * h * 3);
    uint8_t* out = p.packed.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = px + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, out += 3) {
            std::memcpy(out, row + 4 * x, 3);
        }
        if (seeThrough) {
            for (int x = 0; x < w; ++x, out += 3) {
                out[0] = out[1] = out[2] = row[4 * x + 3];
            }
        }
    }
    return p;
}

/// Encodes the picture losslessly at the smallest setting, then decodes it again to be sure.
void encode(Picture& p) {
    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 9) || !WebPPictureInit(&pic)) {
        p.problem = "libwebp cannot be set up";
        return;
    }
    pic.use_argb = 1;
    pic.width = p.width;
    pic.height = p.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPPictureImportRGB(&pic, p.packed.data(), p.width * 3) && WebPEncode(&config, &pic);
    if (ok) {
        p.webp.assign(writer.mem, writer.mem + writer.size);
    } else {
        p.problem = "cannot be encoded (libwebp error " + std::to_string(pic.error_code) + ")";
    }
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
    if (!ok) {
        return;
    }
    int w = 0, h = 0;
    uint8_t* back = WebPDecodeRGB(p.webp.data(), p.webp.size(), &w, &h);
    if (!back || w != p.width || h != p.height || !std::equal(p.packed.begin(), p.packed.end(), back)) {
        p.problem = "does not decode to the same pixels";
    }
    WebPFree(back);
}

std::string hex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

bool writeFile(const fs::path& path, const void* data, size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    return static_cast<bool>(out.flush());
}

/// Writes one texture bank: its pictures into `dir`/pictures and its entry of pictures.json into `banks`.
bool packBank(const std::string& bankFile, const std::string& prefix,
              const std::vector<std::shared_ptr<sk::Texture>>& textures, const fs::path& dir,
              nlohmann::json& banks, std::string& why) {
    const fs::path whole = dir / (bankFile + ".whole");
    std::vector<uint64_t> pixelsAt;
    if (!sk::assetcache::saveTextures(textures, whole.string(), why, &pixelsAt)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(whole);

    std::vector<Picture> pictures;
    for (const auto& t : textures) {
        pictures.push_back(pack(*t, prefix + "-" + t->name + ".webp"));
    }
    std::atomic<size_t> next{0};
    {
        std::vector<std::jthread> workers;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        for (unsigned i = 0; i < count; ++i) {
            workers.emplace_back([&] {
                for (size_t k; (k = next++) < pictures.size();) {
                    encode(pictures[k]);
                }
            });
        }
    }

    nlohmann::json bank = {{"file", bankFile}, {"size", bytes.size()}};
    nlohmann::json pieces = nlohmann::json::array(), placed = nlohmann::json::array();
    uint64_t from = 0;
    for (size_t i = 0; i <= textures.size(); ++i) {
        // The bytes between two textures' pixels (a head, then zeros up to the page the pixels start on):
        // the zeros are left out, the page's buffer starts zeroed.
        const uint64_t to = i < textures.size() ? pixelsAt[i] : bytes.size();
        uint64_t end = to;
        while (end > from && bytes[end - 1] == 0) {
            --end;
        }
        if (end > from) {
            pieces.push_back({from, hex(bytes.data() + from, end - from)});
        }
        if (i == textures.size()) {
            break;
        }
        const Picture& p = pictures[i];
        if (!p.problem.empty()) {
            why = p.name + " " + p.problem;
            return false;
        }
        if (!writeFile(dir / "pictures" / p.name, p.webp.data(), p.webp.size())) {
            why = "cannot write " + (dir / "pictures" / p.name).string();
            return false;
        }
        const sk::Texture& t = *textures[i];
        placed.push_back({{"at", to},
                          {"width", t.width()},
                          {"height", t.height()},
                          {"alpha", p.width != t.width()},
                          {"src", "pictures/" + p.name}});
        from = to + static_cast<uint64_t>(t.width()) * t.height() * 4;
    }
    bank["pieces"] = std::move(pieces);
    bank["pictures"] = std::move(placed);
    banks.push_back(std::move(bank));
    return true;
}

/// Frames of each sound encoded before and after it, cut off again when decoded.
constexpr size_t kLeadFrames = 4800;

/// Writes the sound as Ogg Opus (48 kHz, the game's rate) with kLeadFrames of its own end before it and
/// of its start after it; false with `why` set when it cannot.
bool encodeSound(const sk::AudioClip& clip, const fs::path& path, std::string& why) {
    const size_t channels = static_cast<size_t>(clip.channels());
    const size_t frames = clip.frames();
    const std::span<const float> in = clip.samples();
    std::vector<float> padded((frames + 2 * kLeadFrames) * channels);
    for (size_t i = 0; i < frames + 2 * kLeadFrames; ++i) {
        const size_t from = (i + frames * (kLeadFrames / frames + 1) - kLeadFrames) % frames;
        for (size_t c = 0; c < channels; ++c) {
            padded[i * channels + c] = in[from * channels + c];
        }
    }
    OggOpusComments* comments = ope_comments_create();
    int error = OPE_OK;
    OggOpusEnc* enc = comments ? ope_encoder_create_file(path.string().c_str(), comments, clip.sampleRate(),
                                                         clip.channels(), 0, &error)
                               : nullptr;
    if (enc) {
        // The page's whole download must stay small: 32 kbit/s for the stereo music, 24 for the mono
        // effects (the two thirds of the page that are not sound leave it little more).
        // A fixed stream number: the same sources give the same file.
        error = ope_encoder_ctl(enc, OPE_SET_SERIALNO(1));
        if (error == OPE_OK) {
            error = ope_encoder_ctl(enc, OPUS_SET_BITRATE(channels == 2 ? 32000 : 24000));
        }
        if (error == OPE_OK) {
            error = ope_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10));
        }
        if (error == OPE_OK) {
            error = ope_encoder_write_float(enc, padded.data(), static_cast<int>(frames + 2 * kLeadFrames));
        }
        if (error == OPE_OK) {
            error = ope_encoder_drain(enc);
        }
        ope_encoder_destroy(enc);
    }
    if (comments) {
        ope_comments_destroy(comments);
    }
    if (!enc || error != OPE_OK) {
        why = "cannot encode " + path.string() + ": " + ope_strerror(error);
        return false;
    }
    return true;
}

/// Writes every sound of the bank into `dir`/sounds and their list, sounds.json.
bool packSounds(uint32_t seed, const fs::path& dir, std::string& why) {
    std::error_code ec;
    fs::create_directories(dir / "sounds", ec);
    sk::SoundBank bank = sk::SoundBank::generate(seed);
    nlohmann::json clips = nlohmann::json::array();
    for (std::shared_ptr<sk::AudioClip>* slot : bank.slots()) {
        const sk::AudioClip& c = **slot;
        const std::string src = "sounds/" + c.name() + ".opus";
        if (c.sampleRate() != 48000 || !encodeSound(c, dir / src, why)) {
            why = why.empty() ? c.name() + " is not at 48 kHz" : why;
            return false;
        }
        clips.push_back({{"name", c.name()},
                         {"channels", c.channels()},
                         {"rate", c.sampleRate()},
                         {"frames", c.frames()},
                         {"lead", kLeadFrames},
                         {"src", src}});
    }
    const std::string list = nlohmann::json{{"seed", seed}, {"clips", clips}}.dump();
    if (!writeFile(dir / "sounds.json", list.data(), list.size())) {
        why = "cannot write " + (dir / "sounds.json").string();
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-web-assets OUT_DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir / "pictures", ec);
    std::string why;
    nlohmann::json banks = nlohmann::json::array();
    // The art of the seed the game starts with, and the ad prompts' pictures (which have no seed).
    const uint32_t seed = 1;
    if (!packBank(sk::assetcache::fileName("art", seed), "art", sk::ArtBank::generate(seed).all(), dir, banks,
                  why) ||
        !packBank(sk::assetcache::fileName("prompts", 0), "prompts", sk::AdPromptPictures::paint().all(), dir,
                  banks, why) ||
        !packSounds(seed, dir, why)) {
        std::fprintf(stderr, "make-web-assets: %s\n", why.c_str());
        return 1;
    }
    const std::string list = nlohmann::json{{"banks", banks}}.dump();
    if (!writeFile(dir / "pictures.json", list.data(), list.size())) {
        std::fprintf(stderr, "make-web-assets: cannot write %s\n", (dir / "pictures.json").string().c_str());
        return 1;
    }
    return 0;
}
