#include "scenes/GameAssets.h"

#include "ads/prompts/AdPromptArt.h"
#include "platform/core/MappedFile.h"
#include "platform/core/SettingRegistry.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "scenes/AssetCache.h"
#if defined(__EMSCRIPTEN__)
#include "scenes/WebSounds.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <vector>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingText("app.assets-dir", "",
                    "the program's asset folder (default: found from where the program is)"),
    sk::settingText("assets.cache-dir", "",
                    "where art made at launch is kept (default: asset-cache in the data folder)"),
    sk::settingInt("art.seed", "1", 0, 4294967295.0, "the seed the game's art is made with").fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

namespace {

/// The folder the generated banks are kept in: the "assets.cache-dir" setting, else "asset-cache" in
/// the data folder; none in the browser, whose data folder lives in the page's small local storage.
std::string cacheFolder(Runtime& rt) {
#if defined(__EMSCRIPTEN__)
    (void)rt;
    return {};
#else
    std::string dir = rt.settings().get("assets.cache-dir");
    if (dir.empty()) {
        if (Application* app = rt.findService<Application>()) {
            dir = app->dataPath() + "/asset-cache";
        }
    }
    return dir;
#endif
}

/// The folder of the banks the build made: "cache" in the asset folder ("app.assets-dir"), when it is
/// there; none otherwise. The browser's asset folder is /assets in the page's data file, where the page
/// lays out the banks from the pictures it decoded (scenes/WebAssets.js).
std::string prebuiltFolder(Runtime& rt) {
    std::string assets = rt.settings().get("app.assets-dir");
#if defined(__EMSCRIPTEN__)
    if (assets.empty()) {
        assets = "/assets";
    }
#endif
    if (assets.empty()) {
        return {};
    }
    std::error_code ec;
    const std::string dir = assets + "/cache";
    return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

bool processRuns(long pid) {
#if defined(__EMSCRIPTEN__)
    (void)pid;
    return false;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

/// The process id a temporary bank file ("<bank>.bin.tmp<pid>") was being written by, or 0.
long writerOf(const std::string& name) {
    const size_t at = name.rfind(".bin.tmp");
    if (at == std::string::npos || at + 8 >= name.size()) {
        return 0;
    }
    const std::string digits = name.substr(at + 8);
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::stol(digits);
}

/// Removes the files that earlier versions of the generators left (other seeds are kept), and the
/// temporary files of a launch that was killed while writing one (another running instance's are kept).
void removeStale(Runtime& rt, const std::string& dir, const std::vector<std::string>& keep) {
    const std::string& artName = keep.front();
    const std::string current = artName.substr(artName.find('-'), artName.rfind("-seed") - artName.find('-'));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const bool ours =
            (name.rfind("art-", 0) == 0 || name.rfind("sound-", 0) == 0 || name.rfind("prompts-", 0) == 0) &&
            name.size() > 4 && name.substr(name.size() - 4) == ".bin";
        if (ours && std::find(keep.begin(), keep.end(), name) == keep.end() &&
            name.find(current + "-seed") == std::string::npos) {
            std::filesystem::remove(entry.path(), ec);
        }
        if (const long pid = writerOf(name); pid > 0 && !processRuns(pid)) {
            std::filesystem::remove(entry.path(), ec);
            rt.log().write("asset cache: removed " + name + ", left by a launch that ended while writing it");
        }
    }
}

/// Reads a bank from the files the build made, else from the cache, or makes it and writes it there;
/// a missing or damaged file the build made is logged, a damaged cache file logged and replaced.
template <class Bank, class Load, class Save, class Make>
void loadOrMake(Runtime& rt, const std::string& prebuilt, const std::string& path, Bank& bank, Load load,
                Save save, Make make) {
    std::string why;
    if (!prebuilt.empty()) {
        if (load(prebuilt, bank, why)) {
            return;
        }
        rt.log().write("assets: " + why + "; the game makes it");
    }
    if (!path.empty() && load(path, bank, why)) {
        return;
    }
    if (!path.empty() && std::filesystem::exists(path)) {
        rt.log().write("asset cache: " + why + "; made again");
    }
    bank = make();
    if (!path.empty() && !save(bank, path, why)) {
        rt.log().write("asset cache: " + why);
        return;
    }
    // Used from the file just written, as on later launches, so the first launch holds no more memory.
    if (Bank written; !path.empty() && load(path, written, why)) {
        bank = std::move(written);
    }
}

/// Gives every damaged texture of `damaged` (its file was cut short while mapped, so it reads as zeros)
/// the pixels of the same texture in `made`, in place, so every material using it is mended; true when
/// there was one.
bool mendTextures(const std::vector<std::shared_ptr<Texture>>& damaged,
                  const std::vector<std::shared_ptr<Texture>>& made) {
    bool any = false;
    for (size_t i = 0; i < damaged.size() && i < made.size(); ++i) {
        Texture* t = damaged[i].get();
        if (t && made[i] && t->mappingDamaged() && t->width() == made[i]->width() &&
            t->height() == made[i]->height()) {
            const size_t n = static_cast<size_t>(t->width()) * static_cast<size_t>(t->height());
            const Texture& from = *made[i];
            std::copy(from.pixels(), from.pixels() + n, t->pixels()); // pixels() gives t its own copy
            any = true;
        }
    }
    return any;
}

/// Makes again what was damaged under the running game (see MappedFile.h): textures are mended in
/// place, damaged clips replaced for the scenes loaded from now on, and the files written again.
void mendDamaged(Runtime& rt, GameAssets& assets, uint32_t seed, const std::string& dir) {
    const auto damagedClip = [](std::shared_ptr<AudioClip>* c) { return *c && (*c)->mappingDamaged(); };
    const auto slots = assets.sound.slots();
    const auto art = assets.art.all();
    const bool artDamaged =
        std::any_of(art.begin(), art.end(), [](const auto& t) { return t && t->mappingDamaged(); });
    const auto prompts = AdPromptPictures::shared().all();
    const bool promptsDamaged =
        std::any_of(prompts.begin(), prompts.end(), [](const auto& t) { return t && t->mappingDamaged(); });
    std::string why;
    if (artDamaged) {
        const ArtBank made = ArtBank::generate(seed);
        mendTextures(art, made.all());
        const std::string path = dir + "/" + assetcache::fileName("art", seed);
        rt.log().write("assets: the art file was cut short while in use; the art was made again");
        if (!dir.empty() && !assetcache::saveArt(made, path, why)) {
            rt.log().write("asset cache: " + why);
        }
    }
    if (promptsDamaged) {
        const AdPromptPictures made = AdPromptPictures::paint();
        mendTextures(prompts, made.all());
        const std::string path = dir + "/" + assetcache::fileName("prompts", 0);
        rt.log().write(
            "assets: the ad prompts' picture file was cut short while in use; they were made again");
        if (!dir.empty() && !assetcache::saveTextures(made.all(), path, why)) {
            rt.log().write("asset cache: " + why);
        }
    }
    if (std::any_of(slots.begin(), slots.end(), damagedClip)) {
        SoundBank made = SoundBank::generate(seed);
        const auto fresh = made.slots();
        for (size_t i = 0; i < slots.size() && i < fresh.size(); ++i) {
            if (damagedClip(slots[i])) {
                *slots[i] = *fresh[i];
            }
        }
        const std::string path = dir + "/" + assetcache::fileName("sound", seed);
        rt.log().write("assets: the sound file was cut short while in use; the sounds were made again");
        if (!dir.empty() && !assetcache::saveSound(made, path, why)) {
            rt.log().write("asset cache: " + why);
        }
    }
}

} // namespace

GameAssets& GameAssets::of(Runtime& rt) {
    const auto seed = static_cast<uint32_t>(rt.settings().getInt("art.seed"));
    if (GameAssets* a = rt.findService<GameAssets>()) {
        if (const uint64_t damage = damagedMappings(); damage != a->damageSeen) {
            a->damageSeen = damage;
            mendDamaged(rt, *a, seed, cacheFolder(rt));
        }
        return *a;
    }
    auto assets = std::make_shared<GameAssets>();
    assets->damageSeen = damagedMappings();
    const std::string dir = cacheFolder(rt);
    const std::string built = prebuiltFolder(rt);
    const auto in = [](const std::string& folder, const std::string& name) {
        return folder.empty() ? std::string() : folder + "/" + name;
    };
    const std::string artName = assetcache::fileName("art", seed);
    const std::string soundName = assetcache::fileName("sound", seed);
    loadOrMake(rt, in(built, artName), in(dir, artName), assets->art, assetcache::loadArt,
               assetcache::saveArt, [&] { return ArtBank::generate(seed); });
#if defined(__EMSCRIPTEN__)
    // The page decodes the sounds of its data file while the game runs (see WebSounds.h).
    std::string soundWhy;
    const bool soundsComing = websounds::waitFor(seed, assets->sound, soundWhy);
    if (!soundsComing) {
        rt.log().write("assets: " + soundWhy + "; the game makes its sounds");
    }
#else
    const bool soundsComing = false;
#endif
    if (!soundsComing) {
        loadOrMake(
            rt, in(built, soundName), in(dir, soundName), assets->sound, assetcache::loadSound,
            [](SoundBank& s, const std::string& p, std::string& why) {
                return assetcache::saveSound(s, p, why);
            },
            [&] { return SoundBank::generate(seed); });
    }
    // The ad prompts' painted pictures are kept in a file of their own too (they do not depend on the
    // seed), and shared by every runtime of the process.
    const std::string promptsName = assetcache::fileName("prompts", 0);
    AdPromptPictures prompts;
    loadOrMake(
        rt, in(built, promptsName), in(dir, promptsName), prompts,
        [](const std::string& p, AdPromptPictures& pics, std::string& why) {
            AdPromptPictures loaded;
            if (!assetcache::loadTextures(p, loaded.slots(), why)) {
                return false;
            }
            pics = std::move(loaded);
            return true;
        },
        [](const AdPromptPictures& pics, const std::string& p, std::string& why) {
            return assetcache::saveTextures(pics.all(), p, why);
        },
        [] { return AdPromptPictures::paint(); });
    const AdPromptPictures& shared = AdPromptPictures::useShared(std::move(prompts));
    if (!dir.empty()) {
        removeStale(rt, dir, {artName, soundName, promptsName});
    }
    if (auto* render = rt.findSystem<RenderSystem>()) {
        render->releaseWhenIdle(assets->art.all());
        render->releaseWhenIdle(shared.all());
    }
    rt.setService<GameAssets>(assets);
    return *assets;
}

std::vector<std::string> GameAssets::fileNames(uint32_t seed) {
    return {assetcache::fileName("art", seed), assetcache::fileName("sound", seed),
            assetcache::fileName("prompts", 0)};
}

bool GameAssets::writeAll(const std::string& dir, uint32_t seed, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::vector<std::string> names = fileNames(seed);
    SoundBank sound = SoundBank::generate(seed);
    return assetcache::saveArt(ArtBank::generate(seed), dir + "/" + names[0], why) &&
           assetcache::saveSound(sound, dir + "/" + names[1], why) &&
           assetcache::saveTextures(AdPromptPictures::paint().all(), dir + "/" + names[2], why);
}

} // namespace sk
