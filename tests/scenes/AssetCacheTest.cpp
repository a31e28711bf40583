#include "scenes/AssetCache.h"
#include "ads/prompts/AdPromptArt.h"
#include "scenes/GameAssets.h"
#include "support/ResidentPages.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sk;
namespace fs = std::filesystem;

namespace {

/// The banks of seed 1, made once for the whole program.
struct Banks {
    ArtBank art = ArtBank::generate(1);
    SoundBank sound = SoundBank::generate(1);
};
Banks& banks() {
    static Banks b;
    return b;
}

void expectSameArt(const ArtBank& a, const ArtBank& b) {
    const auto x = a.all(), y = b.all();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(x[i] && y[i]);
        EXPECT_EQ(x[i]->name, y[i]->name);
        EXPECT_EQ(x[i]->filter, y[i]->filter) << x[i]->name;
        ASSERT_EQ(x[i]->width(), y[i]->width()) << x[i]->name;
        ASSERT_EQ(x[i]->height(), y[i]->height()) << x[i]->name;
        const auto n = static_cast<size_t>(x[i]->width()) * x[i]->height();
        const Texture &p = *x[i], &q = *y[i]; // read only: a write would give a mapped texture a copy
        EXPECT_TRUE(std::equal(p.pixels(), p.pixels() + n, q.pixels())) << p.name;
    }
}

void expectSameSound(SoundBank& a, SoundBank& b) {
    const auto x = a.slots(), y = b.slots();
    for (size_t i = 0; i < x.size(); ++i) {
        const AudioClip& p = **x[i];
        const AudioClip& q = **y[i];
        EXPECT_EQ(p.name(), q.name());
        EXPECT_EQ(p.channels(), q.channels());
        EXPECT_EQ(p.sampleRate(), q.sampleRate());
        EXPECT_TRUE(
            std::equal(p.samples().begin(), p.samples().end(), q.samples().begin(), q.samples().end()))
            << p.name();
    }
}

} // namespace

TEST(AssetCache, BanksComeBackExactlyAsTheyWereMade) {
    const std::string dir = sktest::freshTempDir("asset-cache");
    std::string why;
    ASSERT_TRUE(assetcache::saveArt(banks().art, dir + "/art.bin", why)) << why;
    ASSERT_TRUE(assetcache::saveSound(banks().sound, dir + "/sound.bin", why)) << why;
    ArtBank art;
    SoundBank sound;
    ASSERT_TRUE(assetcache::loadArt(dir + "/art.bin", art, why)) << why;
    ASSERT_TRUE(assetcache::loadSound(dir + "/sound.bin", sound, why)) << why;
    expectSameArt(banks().art, art);
    expectSameSound(banks().sound, sound);
    // The key names the generators' version and the seed.
    EXPECT_NE(assetcache::fileName("art", 1), assetcache::fileName("art", 2));
    EXPECT_NE(assetcache::fileName("art", 1), assetcache::fileName("sound", 1));
    fs::remove_all(dir);
}

TEST(AssetCache, SoundPlayedFromTheFileKeepsItsSamplesWhenPagesAreGivenBackOrTheFileIsReplaced) {
    const std::string dir = sktest::freshTempDir("asset-cache");
    const std::string path = dir + "/sound.bin";
    std::string why;
    ASSERT_TRUE(assetcache::saveSound(banks().sound, path, why)) << why;
    SoundBank sound;
    ASSERT_TRUE(assetcache::loadSound(path, sound, why)) << why;

    // Played through: every page is given back, and read again from the file when played again.
    for (std::shared_ptr<AudioClip>* slot : sound.slots()) {
        (*slot)->releasePlayed(0, (*slot)->samples().size());
    }
    expectSameSound(banks().sound, sound);

    // Another launch replaces the file with other content: clips already loaded keep theirs.
    SoundBank other = SoundBank::generate(1);
    other.music = AudioClip::fromSamples("music", std::vector<float>(96000, 0.25f), 2);
    ASSERT_TRUE(assetcache::saveSound(other, path, why)) << why;
    sound.music->releasePlayed(0, sound.music->samples().size());
    expectSameSound(banks().sound, sound);
    fs::remove_all(dir);
}

TEST(AssetCache, ArtDrawnFromTheFileGivesItsPagesBackAndKeepsItsPixels) {
    // The first launch makes the art, writes it and then uses it from the file, as later launches do.
    const std::string dir = sktest::freshTempDir("asset-cache");
    const std::string path = dir + "/" + assetcache::fileName("art", 1);
    sktest::TestEngine e;
    e->settings().set("assets.cache-dir", dir);
    const ArtBank& art = GameAssets::of(*e).art;
    for (const ArtBank::TexturePtr& t : art.all()) {
        EXPECT_TRUE(t->mapped()) << t->name;
    }
    expectSameArt(banks().art, art);
    const long all = sktest::residentKb(path);
    EXPECT_GT(all, static_cast<long>(std::filesystem::file_size(path) / 1024 * 9 / 10));

    // Read through once, then idle: every texture's own pages are given back, only the pages a texture
    // shares with the next one's head stay.
    const auto idle = [&] {
        for (const ArtBank::TexturePtr& t : art.all()) {
            t->releaseIfIdle();
            EXPECT_TRUE(t->releaseIfIdle()) << t->name;
        }
        EXPECT_LT(sktest::residentKb(path), all / 20);
    };
    idle();
    expectSameArt(banks().art, art);

    // Another launch replaces the file: the textures loaded keep their pixels.
    ArtBank other = ArtBank::generate(2);
    std::string why;
    ASSERT_TRUE(assetcache::saveArt(other, path, why)) << why;
    idle();
    expectSameArt(banks().art, art);
    fs::remove_all(dir);
}

TEST(AssetCache, PromptPicturesAreKeptInAFileOfTheirOwnAndComeBackMapped) {
    // The game writes the ad prompts' painted pictures beside the banks; read back they are the painted
    // pixels, used where they lie in the file. A file of another count of pictures is refused.
    const std::string dir = sktest::freshTempDir("asset-cache");
    {
        sktest::TestEngine e;
        e->settings().set("assets.cache-dir", dir);
        GameAssets::of(*e);
    }
    const std::string path = dir + "/" + assetcache::fileName("prompts", 0);
    ASSERT_TRUE(fs::exists(path));
    const AdPromptPictures painted = AdPromptPictures::paint();
    AdPromptPictures read;
    std::string why;
    ASSERT_TRUE(assetcache::loadTextures(path, read.slots(), why)) << why;
    const auto x = painted.all(), y = read.all();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const Texture &p = *x[i], &q = *y[i];
        EXPECT_TRUE(q.mapped()) << q.name;
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.filter, q.filter) << p.name;
        ASSERT_EQ(p.width() * p.height(), q.width() * q.height()) << p.name;
        EXPECT_TRUE(std::equal(p.pixels(), p.pixels() + p.width() * p.height(), q.pixels())) << p.name;
    }
    std::vector<std::shared_ptr<Texture>> one(1);
    EXPECT_FALSE(assetcache::loadTextures(path, {&one[0]}, why));
    EXPECT_FALSE(one[0]) << "a refused file leaves the slots alone";
    fs::remove_all(dir);
}

TEST(AssetCache, DamagedFilesAreRefusedAndTheGameMakesItsAssetsAgain) {
    const std::string dir = sktest::freshTempDir("asset-cache");
    const std::string art = dir + "/" + assetcache::fileName("art", 1);
    std::string why;
    ASSERT_TRUE(assetcache::saveArt(banks().art, art, why)) << why;
    const auto size = fs::file_size(art);
    const auto rewrite = [&](auto&& change) {
        ASSERT_TRUE(assetcache::saveArt(banks().art, art, why));
        std::string bytes(size, '\0');
        std::ifstream(art, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(size));
        change(bytes);
        std::ofstream(art, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const struct {
        const char* what;
        void (*change)(std::string&);
        const char* reason;
    } cases[] = {
        {"a flipped pixel byte", [](std::string& b) { b[b.size() / 2] ^= 0x40; }, "checksum"},
        {"cut short", [](std::string& b) { b.resize(b.size() - 1000); }, "are left"},
        {"a byte more", [](std::string& b) { b.push_back('x'); }, "checksum"},
        {"another kind of file", [](std::string& b) { b[0] = 'P'; }, "not an asset file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rewrite(c.change);
        ArtBank loaded;
        loaded.grass = banks().art.grass;
        EXPECT_FALSE(assetcache::loadArt(art, loaded, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(loaded.grass, banks().art.grass) << "a refused file leaves the bank alone";

        // The game logs it, makes its art again and replaces the file with a good one.
        sktest::TestEngine e;
        e->settings().set("assets.cache-dir", dir);
        const GameAssets& assets = GameAssets::of(*e);
        EXPECT_TRUE(e->log().contains("asset cache: " + art + " is")) << why;
        expectSameArt(banks().art, assets.art);
        ArtBank again;
        EXPECT_TRUE(assetcache::loadArt(art, again, why)) << why;
    }
    fs::remove_all(dir);
}

TEST(AssetCache, TheBuildMakesTheBanksTheGameLooksFor) {
    for (const std::string& name : GameAssets::fileNames(1)) {
        EXPECT_TRUE(fs::exists(std::string(SKARVEL_BUILD_ASSET_DIR) + "/cache/" + name)) << name;
    }
}

TEST(AssetCache, BanksTheBuildMadeAreUsedAsTheyLieAndAMissingOrDamagedOneIsNamedAndMade) {
    const std::string assets = sktest::freshTempDir("assets");
    const std::string built = assets + "/cache";
    std::string why;
    ASSERT_TRUE(GameAssets::writeAll(built, 1, why)) << why;
    const std::vector<std::string> names = GameAssets::fileNames(1);
    const auto launch = [&](const std::string& cache) {
        auto e = std::make_unique<sktest::TestEngine>();
        (*e)->settings().set("app.assets-dir", assets);
        (*e)->settings().set("assets.cache-dir", cache);
        GameAssets::of(**e);
        return e;
    };
    {
        const std::string cache = sktest::freshTempDir("asset-cache");
        auto e = launch(cache);
        const ArtBank& art = GameAssets::of(**e).art;
        expectSameArt(banks().art, art);
        EXPECT_TRUE(art.grass->mapped());
        EXPECT_TRUE(fs::is_empty(cache)) << "nothing made, nothing written";
        EXPECT_FALSE((*e)->log().contains("assets:"));
        fs::remove_all(cache);
    }
    {
        // The art file damaged and the sound file gone: each is named, and made as without the folder.
        std::fstream(built + "/" + names[0], std::ios::in | std::ios::out | std::ios::binary)
            .seekp(5000)
            .put('x');
        fs::remove(built + "/" + names[1]);
        const std::string cache = sktest::freshTempDir("asset-cache");
        auto e = launch(cache);
        EXPECT_TRUE((*e)->log().contains("assets: " + built + "/" + names[0] + " is damaged")) << names[0];
        EXPECT_TRUE((*e)->log().contains("assets: no file " + built + "/" + names[1])) << names[1];
        GameAssets& a = GameAssets::of(**e);
        expectSameArt(banks().art, a.art);
        expectSameSound(banks().sound, a.sound);
        EXPECT_TRUE(fs::exists(cache + "/" + names[0]));
        EXPECT_TRUE(fs::exists(cache + "/" + names[1]));
        EXPECT_FALSE(fs::exists(cache + "/" + names[2])) << "the pictures were read from the build's file";
        fs::remove_all(cache);
    }
    fs::remove_all(assets);
}

namespace {

/// A bank file's head as the reader expects it, so that what follows it is what is being tested.
std::string bankHead(uint32_t count) {
    std::string b;
    const auto put = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(0x43415653);
    put(4); // the layout
    put(count);
    return b;
}

void putWord(std::string& b, uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

} // namespace

TEST(AssetCache, WhatIsNotABankIsRefusedAtOnceWithoutWaitingOnItOrAllocatingWhatItDeclares) {
    const std::string dir = sktest::freshTempDir("asset-cache");
    const std::string path = dir + "/bank.bin";
    // A sound bank of one clip declaring 2^28 samples, and a picture set of one 16384x16384 texture,
    // each in a file of about a hundred bytes (a page more for the texture's padding).
    std::string sound = bankHead(static_cast<uint32_t>(SoundBank().slots().size()));
    putWord(sound, 1);
    sound += "m";
    putWord(sound, 1);
    putWord(sound, 48000);
    const uint64_t samples = uint64_t{1} << 28;
    sound.append(reinterpret_cast<const char*>(&samples), sizeof samples);
    sound.resize(101, '\0');
    std::string picture = bankHead(1);
    putWord(picture, 1);
    picture += "p";
    putWord(picture, 16384);
    putWord(picture, 16384);
    picture += '\0';
    picture.resize(4096 + 101, '\0');

    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
        bool asSound = true, asPictures = true; ///< which readers are given it
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { fs::create_directory(path); }, "not a regular file"},
        {"2^28 samples declared", [&] { std::ofstream(path, std::ios::binary) << sound; }, "declares 1 GB",
         true, false},
        {"a 16384x16384 texture declared", [&] { std::ofstream(path, std::ios::binary) << picture; },
         "declares 1 GB", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        c.make();
        std::string why;
        SoundBank bank;
        std::vector<std::shared_ptr<Texture>> one(1);
        if (c.asSound) {
            EXPECT_FALSE(assetcache::loadSound(path, bank, why));
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
        if (c.asPictures) {
            EXPECT_FALSE(assetcache::loadTextures(path, {&one[0]}, why));
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_FALSE(one[0]);
        }
    }
    fs::remove_all(dir);
}

TEST(AssetCache, AFileCutShortUnderTheRunningGameCostsOnlyItsAssetsAndTheyAreMadeAgain) {
    // Another program truncates the bank files while the game has them mapped and has given their pages
    // back: reading them again would be a bus error. The game reads zeros instead (a transparent image,
    // silence) and goes on; the next scene load makes them again and writes good files.
    const std::string dir = sktest::freshTempDir("asset-cache");
    sktest::TestEngine e;
    e->settings().set("assets.cache-dir", dir);
    GameAssets& assets = GameAssets::of(*e);
    const ArtBank& art = assets.art;
    const std::string artPath = dir + "/" + assetcache::fileName("art", 1);
    const std::string soundPath = dir + "/" + assetcache::fileName("sound", 1);
    for (const ArtBank::TexturePtr& t : art.all()) {
        t->releaseIfIdle();
        t->releaseIfIdle();
    }
    for (std::shared_ptr<AudioClip>* c : assets.sound.slots()) {
        (*c)->releasePlayed(0, (*c)->samples().size());
    }
    fs::resize_file(artPath, 4096);
    fs::resize_file(soundPath, 4096);

    uint64_t sum = 0;
    for (const ArtBank::TexturePtr& t : art.all()) {
        const Texture& read = *t;
        sum += read.pixels()[static_cast<size_t>(read.width()) * read.height() - 1];
    }
    const std::shared_ptr<AudioClip> music = assets.sound.music;
    EXPECT_EQ(music->samples().back(), 0.0f);
    EXPECT_EQ(sum, 0u) << "past the cut, the pixels read as zeros";
    EXPECT_TRUE(art.grass->mappingDamaged());
    EXPECT_TRUE(music->mappingDamaged());

    GameAssets::of(*e);
    EXPECT_TRUE(e->log().contains("assets: the art file was cut short while in use"));
    EXPECT_TRUE(e->log().contains("assets: the sound file was cut short while in use"));
    expectSameArt(banks().art, art); // mended in place, for the materials that use them too
    expectSameSound(banks().sound, assets.sound);
    ArtBank again;
    SoundBank soundAgain;
    std::string why;
    EXPECT_TRUE(assetcache::loadArt(artPath, again, why)) << why;
    EXPECT_TRUE(assetcache::loadSound(soundPath, soundAgain, why)) << why;
    fs::remove_all(dir);
}

TEST(AssetCache, TemporaryFilesOfAKilledLaunchAreRemovedAtTheNextStart) {
    const std::string dir = sktest::freshTempDir("asset-cache");
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // its pid now names no running process
    const std::string killed = dir + "/" + assetcache::fileName("art", 1) + ".tmp" + std::to_string(child);
    const std::string writing =
        dir + "/" + assetcache::fileName("art", 2) + ".tmp" + std::to_string(::getpid());
    std::ofstream(killed) << "half";
    std::ofstream(writing) << "half";
    sktest::TestEngine e;
    e->settings().set("assets.cache-dir", dir);
    GameAssets::of(*e);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(writing)) << "a running instance's file being written is left alone";
    EXPECT_TRUE(e->log().contains("asset cache: removed " + fs::path(killed).filename().string()));
    fs::remove_all(dir);
}
