/*
 * Exercises pixel storage, PNG files, material texture properties and textures that read straight
 * from a mapped file. Pixels lie row by row as 32-bit RGBA words, and the tests look at them both
 * as colours and through the raw pointer. The file tests write into the test temp directory first
 * and then load from there. The mapping test is one long sequence in which later steps rely on the
 * state left by earlier ones, so its steps cannot be reordered freely.
 */
#include "platform/render/Texture.h"
#include "platform/core/Error.h"
#include "platform/core/MappedFile.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Material.h"
#include "platform/render/Pixel.h"

#include "support/ResidentPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

using namespace sk;

namespace {
std::string tempPath(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) / name).string();
}
} // namespace

TEST(Texture, PixelsArePackedRgbaFromTheTopRow) {
    Texture t(3, 2, FilterMode::Nearest);
    EXPECT_EQ(t.pixel(2, 1), (Color{0, 0, 0, 0}));
    t.setPixel(2, 1, Color::rgb8(1, 2, 3, 4));
    // The index is y * width + x, here 1 * 3 + 2 = 5, the last pixel of the texture.
    EXPECT_EQ(t.pixels()[5], packRgba8(1, 2, 3, 4));
    // Looking at single bytes pins the order in memory to R, G, B, A, which comparing whole words
    // would not show.
    const auto* bytes = reinterpret_cast<const uint8_t*>(t.pixels() + 5);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(t.pixel(2, 1), Color::rgb8(1, 2, 3, 4));
    // Columns run from 0 to 2 here, so 3 is the first one past the edge.
    EXPECT_THROW(t.setPixel(3, 0, Color::white()), MissingReferenceError);
    EXPECT_THROW(t.pixel(0, -1), MissingReferenceError);
    EXPECT_THROW(Texture(0, 4), ConfigurationError);
    EXPECT_THROW(Texture(4, Texture::kMaxSize + 1), ConfigurationError);
}

TEST(Texture, OpacityFollowsThePixels) {
    Texture t(2, 2);
    EXPECT_FALSE(t.isOpaque());
    t.fill(Color::white());
    EXPECT_TRUE(t.isOpaque());
    t.setPixel(1, 1, Color{1, 1, 1, 0.5f});
    EXPECT_FALSE(t.isOpaque());
    t.fill(Color::black());
    EXPECT_TRUE(t.isOpaque());
    // This write goes through the raw pointer after isOpaque has answered true, so an answer
    // remembered from before would be wrong. Alpha 254 is one step short of full.
    t.pixels()[0] = packRgba8(0, 0, 0, 254);
    EXPECT_FALSE(t.isOpaque());
}

TEST(Texture, PngRoundTripKeepsEveryByte) {
    Framebuffer fb(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Red follows x and green follows y, so swapped or flipped axes would show. Alpha
            // falls from 255 to 215, so a format that drops or premultiplies it would fail too.
            fb.pixels()[y * 5 + x] = packRgba8(static_cast<uint32_t>(x * 50), static_cast<uint32_t>(y * 100),
                                               7, static_cast<uint32_t>(255 - x * 10));
        }
    }
    const std::string path = tempPath("roundtrip.png");
    ASSERT_TRUE(fb.writePng(path));
    auto tex = Texture::loadPng(path);
    ASSERT_TRUE(tex);
    // The texture is named after the file, without directory or extension.
    EXPECT_EQ(tex->name, "roundtrip");
    ASSERT_EQ(tex->width(), 5);
    ASSERT_EQ(tex->height(), 3);
    EXPECT_TRUE(std::equal(fb.pixels(), fb.pixels() + 15, tex->pixels()));
}

TEST(Texture, UnreadableImagesRaiseIoErrorWithThePath) {
    const std::string garbage = tempPath("garbage.png");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadPng opens it.
    std::ofstream(garbage) << "not a png";
    for (const std::string& path : {garbage, tempPath("does-not-exist.png")}) {
        try {
            Texture::loadPng(path);
            FAIL() << path;
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
    // Writing reports failure through its return value, where loading throws.
    EXPECT_FALSE(Framebuffer().writePng(tempPath("empty.png")));
    EXPECT_FALSE(Framebuffer(2, 2).writePng("/nonexistent-dir/x.png"));
}

TEST(Material, TexturePropertiesKeepOffsetAndScale) {
    auto tex = std::make_shared<Texture>(1, 1);
    Material m(tex, "road");
    EXPECT_EQ(m.texture("_MainTex"), tex);
    EXPECT_EQ(m.mainTexture(), tex);
    m.setTextureOffset("_MainTex", {10, 0.5f});
    m.setTextureScale("_MainTex", {2, 3});
    EXPECT_EQ(m.textureOffset("_MainTex"), (Vec2{10, 0.5f}));
    EXPECT_EQ(m.textureScale("_MainTex"), (Vec2{2, 3}));
    // Other properties are separate from the main texture; unknown ones read as empty.
    auto detail = std::make_shared<Texture>(1, 1);
    m.setTexture("_DetailTex", detail);
    m.setTextureOffset("_DetailTex", {1, 1});
    EXPECT_EQ(m.texture("_DetailTex"), detail);
    EXPECT_EQ(m.mainTexture(), tex);
    EXPECT_EQ(m.textureOffset("_MainTex"), (Vec2{10, 0.5f}));
    EXPECT_EQ(m.texture("_Nothing"), nullptr);
    EXPECT_EQ(m.textureOffset("_Nothing"), (Vec2{0, 0}));
    EXPECT_EQ(m.textureScale("_Nothing"), (Vec2{1, 1}));
    // Asked after the reads above, so it also shows that reading an unknown property does not
    // create it.
    EXPECT_FALSE(m.hasProperty("_Nothing"));
    m.setMainTexture(detail);
    EXPECT_EQ(m.texture("_MainTex"), detail);
}

TEST(Texture, MappedPixelsAreReadWhereTheyLieGivenBackWhenIdleAndCopiedBeforeAWrite) {
    // 64 x 64 pixels: four whole pages of a file.
    const std::string path = tempPath("mapped-texture.bin");
    std::vector<uint32_t> image(64 * 64);
    for (size_t i = 0; i < image.size(); ++i) {
        // The low eight bits of i go to red and the bits from the fourth up to green, so no two of
        // the 4096 pixels are equal. Alpha stays 255 because readAll expects an opaque image.
        image[i] = packRgba8(static_cast<uint32_t>(i & 255), static_cast<uint32_t>(i >> 4 & 255), 7, 255);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size() * 4));
    size_t size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A mapping outlives its descriptor, so fd can be closed right after this.
    std::shared_ptr<const void> mapping = mapFileReadOnly(fd, size);
    ::close(fd);
    ASSERT_TRUE(mapping);
    ASSERT_EQ(size, image.size() * 4);
    const auto tex = Texture::fromMappedPixels(64, 64, FilterMode::Nearest, mapping,
                                               static_cast<const uint32_t*>(mapping.get()));
    mapping.reset(); // the texture keeps it
    // Reads must go through a const reference: the non-const pixels() hands out writable memory
    // and so ends the mapping, as the write through tex near the end shows.
    const Texture& t = *tex;
    ASSERT_TRUE(t.mapped());
    const auto readAll = [&] {
        return std::equal(image.begin(), image.end(), t.pixels()) && t.row(63)[63] == image.back() &&
               t.isOpaque();
    };
    EXPECT_TRUE(readAll());
    // 64 * 64 pixels of 4 bytes are 16384 bytes, so 16 KB means the whole file is resident after a
    // full read.
    EXPECT_EQ(sktest::residentKb(path), 16);

    // Read since the last look: kept. Not read since: given back. Already given back: nothing to do.
    EXPECT_FALSE(t.releaseIfIdle());
    EXPECT_TRUE(t.releaseIfIdle());
    EXPECT_EQ(sktest::residentKb(path), 0);
    EXPECT_FALSE(t.releaseIfIdle());
    // Read again, from the file.
    EXPECT_TRUE(readAll());
    EXPECT_GT(sktest::residentKb(path), 0);
    EXPECT_FALSE(t.releaseIfIdle());
    EXPECT_TRUE(t.releaseIfIdle());

    // A copy shares the mapping; writing to it gives it its own pixels and leaves the file and the
    // original alone. A texture with its own pixels is never given back.
    Texture copy(t);
    EXPECT_TRUE(copy.mapped());
    const uint64_t version = copy.version();
    copy.setPixel(1, 0, Color{1, 0, 0, 1});
    EXPECT_FALSE(copy.mapped());
    EXPECT_NE(copy.version(), version);
    EXPECT_EQ(copy.pixels()[1], packRgba8(255, 0, 0, 255));
    // Starts at 2 because pixel 1 was just changed; as_const picks the reading overload.
    EXPECT_TRUE(std::equal(image.begin() + 2, image.end(), std::as_const(copy).pixels() + 2));
    EXPECT_TRUE(readAll());
    EXPECT_FALSE(copy.releaseIfIdle());
    // A second call is needed: a mapped texture would also answer false to the first one after a
    // read, and only give its pages back on the next.
    EXPECT_FALSE(copy.releaseIfIdle());
    tex->pixels()[0] = 0;
    EXPECT_FALSE(tex->mapped());
    // Read afresh after both writes, to show that neither reached the file.
    std::vector<uint32_t> file(image.size());
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size() * 4));
    EXPECT_EQ(file, image);
    std::filesystem::remove(path);
}
