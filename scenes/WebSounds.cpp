#include "scenes/WebSounds.h"

#include "platform/core/Error.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sk::websounds {

namespace {

constexpr const char* kList = "/assets/sounds.json";

struct Listed {
    bool read = false;
    std::string problem;
    uint32_t seed = 0;
    std::vector<std::shared_ptr<AudioClip>> clips; ///< in the order of SoundBank::slots()
    std::optional<SoundBank> made;                 ///< made here once a sound could not be decoded
};

Listed& listed() {
    static Listed l;
    return l;
}

/// Reads the list once; false with `why` when there is none or it is malformed.
bool readList(std::string& why) {
    Listed& l = listed();
    if (!l.read) {
        l.read = true;
        std::ifstream in(kList);
        const nlohmann::json list = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
        const size_t count = SoundBank().slots().size();
        if (!in) {
            l.problem = std::string("no file ") + kList;
        } else if (list.is_discarded() || !list.is_object() || !list.contains("clips") ||
                   !list["clips"].is_array() || list["clips"].size() != count ||
                   !list.value("seed", nlohmann::json()).is_number_unsigned()) {
            l.problem = std::string(kList) + " is malformed";
        } else {
            l.seed = list["seed"].get<uint32_t>();
            try {
                for (const nlohmann::json& c : list["clips"]) {
                    const uint64_t frames = c.at("frames").get<uint64_t>();
                    if (frames == 0 || frames > (uint64_t{1} << 26)) {
                        throw ConfigurationError("a sound of " + std::to_string(frames) + " frames");
                    }
                    l.clips.push_back(AudioClip::silentUntilFilled(
                        c.at("name").get<std::string>(), static_cast<size_t>(frames),
                        c.at("channels").get<int>(), c.at("rate").get<int>()));
                }
            } catch (const std::exception& e) {
                l.clips.clear();
                l.problem = std::string(kList) + " is malformed (" + e.what() + ")";
            }
        }
    }
    why = l.problem;
    return l.problem.empty();
}

std::shared_ptr<AudioClip> find(const char* name) {
    for (const std::shared_ptr<AudioClip>& c : listed().clips) {
        if (name && c->name() == name) {
            return c;
        }
    }
    return nullptr;
}

/// Gives a sound that did not arrive whole the samples of one made here (the whole bank is made, once);
/// true when it has them.
bool makeHere(const std::shared_ptr<AudioClip>& clip) {
    Listed& l = listed();
    if (!clip || !clip->awaitingSamples()) {
        return false;
    }
    if (!l.made) {
        l.made = SoundBank::generate(l.seed);
    }
    for (std::shared_ptr<AudioClip>* slot : l.made->slots()) {
        if ((*slot)->name() == clip->name()) {
            return clip->fill((*slot)->samples());
        }
    }
    return false;
}

} // namespace

bool waitFor(uint32_t seed, SoundBank& bank, std::string& why) {
    if (!readList(why)) {
        return false;
    }
    if (listed().seed != seed) {
        why = std::string(kList) + " lists the sounds of seed " + std::to_string(listed().seed);
        return false;
    }
    SoundBank waiting;
    const auto slots = waiting.slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        *slots[i] = listed().clips[i];
    }
    bank = std::move(waiting);
    return true;
}

} // namespace sk::websounds

/// The page hands over a decoded sound: `count` interleaved samples at the sound's own rate. 1 when it
/// was taken; otherwise the sound is made here, and 0.
extern "C" EMSCRIPTEN_KEEPALIVE int skarvel_sound_arrived(const char* name, const float* samples, int count) {
    std::string why;
    if (!sk::websounds::readList(why)) {
        return 0;
    }
    const auto clip = sk::websounds::find(name);
    if (!clip) {
        std::fprintf(stderr, "assets: the page decoded a sound the list does not have (%s)\n",
                     name ? name : "");
        return 0;
    }
    if (count >= 0 && clip->fill(std::span<const float>(samples, static_cast<size_t>(count)))) {
        return 1;
    }
    if (clip->awaitingSamples()) {
        std::fprintf(stderr,
                     "assets: the sound %s arrived with %d samples where %zu were expected; made here\n",
                     name, count, clip->samples().size());
        sk::websounds::makeHere(clip);
    }
    return 0;
}

/// The page could not decode a sound (it says why on the console): it is made here; 1 when it was.
extern "C" EMSCRIPTEN_KEEPALIVE int skarvel_sound_failed(const char* name) {
    std::string why;
    return sk::websounds::readList(why) && sk::websounds::makeHere(sk::websounds::find(name)) ? 1 : 0;
}
