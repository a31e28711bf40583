/*
 * Checks text handling at three levels: decoding UTF-8, finding and caching glyphs, and laying out
 * drawn text. The font tests ask FontLibrary for single glyphs and compare the font index and
 * glyph index that come back, or count messages in a DeviceLog. The drawing tests connect a
 * FontLibrary, a Framebuffer and a Rasterizer, draw a string, and reduce the result to an ink
 * count and bounding box. Fonts come from fixed system paths, so results depend on the installed
 * font packages.
 */
#include "platform/core/DeviceLog.h"
#include "platform/core/Settings.h"
#include "platform/core/Utf8.h"
#include "platform/render/FontLibrary.h"
#include "platform/render/Framebuffer.h"
#include "platform/render/Rasterizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace sk;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Either path is enough. Callers assert on the result, so a machine without the package fails the
// test instead of skipping it.
bool haveCjkFont() {
    return std::filesystem::exists("/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf") ||
           std::filesystem::exists("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
}

// decodeUtf8 moves pos forward itself and yields one code point per call. The loop ends only
// because even a bad byte advances pos.
std::u32string decodeAll(std::string_view s) {
    std::u32string out;
    size_t pos = 0;
    while (pos < s.size()) {
        out += decodeUtf8(s, pos);
    }
    return out;
}

// Counts matching lines, not occurrences: a line that holds the text twice adds one.
size_t countLines(const DeviceLog& log, std::string_view text) {
    size_t n = 0;
    for (const auto& l : log.lines()) {
        n += l.find(text) != std::string::npos;
    }
    return n;
}

// Pixels that differ from the background colour, and their bounding box.
struct Ink {
    int count = 0;
    // The box starts inside out, so the first inked pixel sets all four sides through min and max.
    // With a count of 0 it stays inside out, so check the count before using the box.
    PixelBounds box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
};
Ink inkOf(const Framebuffer& fb, uint32_t background) {
    Ink ink;
    for (int y = 0; y < fb.height(); ++y) {
        for (int x = 0; x < fb.width(); ++x) {
            // The whole packed pixel is compared, so a change in alpha alone also counts as ink.
            if (fb.at(x, y) != background) {
                ++ink.count;
                // x1 and y1 are exclusive: a single pixel at (3, 5) gives the box {3, 5, 4, 6}.
                ink.box = {std::min(ink.box.x0, x), std::min(ink.box.y0, y), std::max(ink.box.x1, x + 1),
                           std::max(ink.box.y1, y + 1)};
            }
        }
    }
    return ink;
}

} // namespace

// Each rejected byte gives its own U+FFFD, so a three-byte surrogate gives three. Some literals
// are split because a hex escape swallows any hex digits after it: the b following \xFF would
// become part of the escape.
TEST(Utf8, DecodesValidSequencesAndReplacesEachBadByte) {
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"Sk", U"Sk"},
        {"\xD0\xA1", U"\u0421"},               // Cyrillic Es
        {"\xEC\x8A\xA4", U"\uC2A4"},           // Hangul
        {"\xF0\x9F\x98\x80!", U"\U0001F600!"}, // four bytes
        {"a\xFF"
         "b",
         U"a\uFFFDb"},                 // invalid lead byte
        {"\x80\x80", U"\uFFFD\uFFFD"}, // stray continuation bytes
        {"\xE3\x82", U"\uFFFD\uFFFD"}, // truncated at the end
        {"\xE3\x82"
         "A",
         U"\uFFFD\uFFFDA"},                                // truncated before ASCII: the ASCII survives
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},           // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeAll(c.in), c.out) << c.in;
    }
}

TEST(Fonts, EachCharacterComesFromTheFirstFontThatHasIt) {
    ASSERT_TRUE(haveCjkFont()) << "the fallback font package is not installed";
    FontLibrary fonts;
    fonts.setFontPaths(FontLibrary::defaultRegularPaths(), {kDejaVuBold});
    FontLibrary::Glyph g;
    ASSERT_TRUE(fonts.glyph(U'S', 20, false, g));
    // Kept in a local because every later call overwrites g.
    const int latin = g.font;
    ASSERT_TRUE(fonts.glyph(U'\u0421', 20, false, g)); // Cyrillic
    EXPECT_EQ(g.font, latin);
    EXPECT_NE(g.glyphIndex, 0);
    ASSERT_TRUE(fonts.glyph(U'\uC2A4', 20, false, g)); // Hangul
    const int hangul = g.font;
    EXPECT_NE(hangul, latin);
    EXPECT_NE(g.glyphIndex, 0);
    ASSERT_TRUE(fonts.glyph(U'\u30B9', 20, false, g)); // Katakana
    // Only "not the Latin font" is required here; Katakana may come from a different fallback font
    // than Hangul.
    EXPECT_NE(g.font, latin);
    EXPECT_NE(g.glyphIndex, 0);
    // Bold: the bold file first, then the regular chain for what it lacks.
    ASSERT_TRUE(fonts.glyph(U'S', 20, true, g));
    EXPECT_NE(g.font, latin);
    EXPECT_NE(g.font, hangul);
    ASSERT_TRUE(fonts.glyph(U'\uC2A4', 20, true, g));
    // The same index as in the regular lookup shows that both weights number their fonts in one
    // shared sequence.
    EXPECT_EQ(g.font, hangul);
    // A character no font has gets the first font's missing-glyph box.
    ASSERT_TRUE(fonts.glyph(U'\U000E0100', 20, false, g));
    EXPECT_EQ(g.font, latin);
    // The call still succeeds for an unknown character; glyph index 0 is what tells the box from a
    // real glyph.
    EXPECT_EQ(g.glyphIndex, 0);
    EXPECT_GT(g.width, 0);
}

TEST(Fonts, GlyphsAreCachedPerFontCodePointAndSize) {
    FontLibrary fonts;
    fonts.setFontPaths({kDejaVu}, {kDejaVuBold});
    FontLibrary::Glyph a, b;
    ASSERT_TRUE(fonts.glyph(U'A', 20, false, a));
    EXPECT_EQ(fonts.cachedGlyphCount(), 1u);
    ASSERT_TRUE(fonts.glyph(U'A', 20, false, b));
    EXPECT_EQ(fonts.cachedGlyphCount(), 1u);
    // Equal pointers, not just equal pixels: the second lookup returns the stored bitmap.
    EXPECT_EQ(a.bitmap, b.bitmap);
    // Size, weight and character each change once, adding three entries to the first one.
    fonts.glyph(U'A', 21, false, b);
    fonts.glyph(U'A', 20, true, b);
    fonts.glyph(U'B', 20, false, b);
    EXPECT_EQ(fonts.cachedGlyphCount(), 4u);
    // The size is the line height: a bigger size gives a bigger glyph.
    fonts.glyph(U'A', 40, false, b);
    // Doubling the size need not double the pixel height exactly, so the test asks for more than
    // one and a half times.
    EXPECT_GT(b.height, a.height * 3 / 2);
}

TEST(Fonts, AFullAtlasStartsAfreshAndGlyphsStayCorrect) {
    ASSERT_TRUE(haveCjkFont());
    FontLibrary fonts;
    fonts.setFontPaths(FontLibrary::defaultRegularPaths(), {});
    FontLibrary::Glyph g;
    ASSERT_TRUE(fonts.glyph(U'\uAC00', 400, false, g));
    // The pixels are copied out because g is reused below and the atlas is expected to reset.
    const std::vector<uint8_t> first = [&] {
        std::vector<uint8_t> v;
        for (int y = 0; y < g.height; ++y) {
            // Rows lie stride bytes apart but only width bytes belong to the glyph, so each row is
            // copied separately.
            v.insert(v.end(), g.bitmap + y * g.stride, g.bitmap + y * g.stride + g.width);
        }
        return v;
    }();
    // Large Hangul syllables fill the atlas within a few dozen glyphs.
    for (char32_t cp = 0xAC01; cp < 0xAC01 + 60; ++cp) {
        ASSERT_TRUE(fonts.glyph(cp, 400, false, g));
    }
    // Without a reset the last lookup could be answered from the cache and the comparison would
    // prove nothing.
    EXPECT_GE(fonts.atlasResets(), 1);
    EXPECT_LE(fonts.atlasHeight(), FontLibrary::kMaxAtlasHeight);
    ASSERT_TRUE(fonts.glyph(U'\uAC00', 400, false, g));
    std::vector<uint8_t> again;
    for (int y = 0; y < g.height; ++y) {
        again.insert(again.end(), g.bitmap + y * g.stride, g.bitmap + y * g.stride + g.width);
    }
    EXPECT_EQ(again, first);
}

TEST(Fonts, MissingAndBrokenFilesAreLoggedOnceAndSkipped) {
    const auto broken = std::filesystem::path(::testing::TempDir()) / "broken-font.ttf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library opens it.
    std::ofstream(broken) << "this is not a font";
    DeviceLog log;
    log.setEcho(false);
    FontLibrary fonts(&log);
    // Both bad files precede the good one, so text appears only if loading continues past them.
    fonts.setFontPaths({"/nonexistent/Missing.ttf", broken.string(), kDejaVu}, {});
    Framebuffer fb(100, 30);
    Rasterizer rz(&fonts);
    rz.setTarget(&fb);
    for (int i = 0; i < 3; ++i) {
        rz.drawText({.text = "Hello", .position = {2, 2}, .pixelSize = 20});
    }
    EXPECT_EQ(fonts.loadedFontCount(), 1u);
    EXPECT_EQ(countLines(log, "font file not found, skipped: /nonexistent/Missing.ttf"), 1u);
    EXPECT_EQ(countLines(log, "not a usable TrueType font, skipped: " + broken.string()), 1u);
    EXPECT_GT(inkOf(fb, 0).count, 0);
}

TEST(Fonts, WithNoFontTextDrawsNothing) {
    DeviceLog log;
    log.setEcho(false);
    FontLibrary fonts(&log);
    fonts.setFontPaths({"/nonexistent/A.ttf"}, {"/nonexistent/B.ttf"});
    Framebuffer fb(50, 20);
    Rasterizer rz(&fonts);
    rz.setTarget(&fb);
    const Vec2 size = rz.drawText({.text = "Score:10", .position = {0, 0}, .pixelSize = 16, .bold = true});
    rz.drawText({.text = "Score:11", .position = {0, 0}, .pixelSize = 16});
    EXPECT_EQ(size, (Vec2{0, 0}));
    EXPECT_EQ(inkOf(fb, 0).count, 0);
    // One bold and one regular draw both find nothing, yet the message appears once.
    EXPECT_EQ(countLines(log, "no font could be read"), 1u);
}

TEST(Fonts, SettingOverridesTheFontList) {
    Settings settings;
    // Keeps the machine's environment from influencing the setting under test.
    settings.useEnvironment(false);
    // The setting is a colon-separated list of paths.
    settings.set("render.fonts", kDejaVu + ":/nonexistent/X.ttf");
    DeviceLog log;
    log.setEcho(false);
    FontLibrary fonts(&log);
    fonts.configure(settings);
    FontLibrary::Glyph g;
    ASSERT_TRUE(fonts.glyph(U'S', 20, false, g));
    EXPECT_EQ(fonts.loadedFontCount(), 2u); // the override and the default bold file
    EXPECT_TRUE(log.contains("font file not found, skipped: /nonexistent/X.ttf"));
    // Hangul is in none of them now: the missing-glyph box.
    ASSERT_TRUE(fonts.glyph(U'\uC2A4', 20, false, g));
    EXPECT_EQ(g.glyphIndex, 0);
}

class TextLayout : public ::testing::Test {
protected:
    // Declared before rz, which holds a pointer to it, so the fonts are destroyed after the
    // rasterizer.
    FontLibrary fonts;
    Framebuffer fb{200, 100};
    Rasterizer rz{&fonts};
    void SetUp() override {
        fonts.setFontPaths({kDejaVu}, {kDejaVuBold});
        rz.setTarget(&fb);
    }
    // Clears to packed value 0, the same background inkOf compares with, so each call measures
    // only its own text.
    Ink draw(TextDraw t) {
        fb.clear(Color{0, 0, 0, 0});
        rz.drawText(t);
        return inkOf(fb, 0);
    }
};

TEST_F(TextLayout, AnchorPlacesTheBlockAroundThePosition) {
    const Vec2 size = rz.measureText("Skarvel", 20);
    EXPECT_EQ(size.y, 20);
    EXPECT_GT(size.x, 50);
    const Vec2 at{100, 50};
    struct Case {
        TextAnchor anchor;
        // right and below say on which side of the position the text lies; each is ignored when
        // its axis is centred.
        bool right, below, centredX, centredY;
    } cases[] = {
        {TextAnchor::UpperLeft, true, true, false, false},
        {TextAnchor::LowerRight, false, false, false, false},
        {TextAnchor::MiddleCenter, false, false, true, true},
        {TextAnchor::UpperCenter, false, true, true, false},
    };
    for (const auto& c : cases) {
        const Ink ink = draw({.text = "Skarvel", .position = at, .pixelSize = 20, .anchor = c.anchor});
        ASSERT_GT(ink.count, 0);
        if (c.centredX) {
            // The tolerance allows for blank space beside the outer letters, which belongs to the
            // measured block but not to the ink.
            EXPECT_NEAR((ink.box.x0 + ink.box.x1) * 0.5, at.x, 3);
        } else if (c.right) {
            EXPECT_GE(ink.box.x0, at.x);
        } else {
            EXPECT_LE(ink.box.x1, at.x + 1);
        }
        if (c.centredY) {
            // Only straddling is checked, because ink need not sit in the middle of its line
            // height.
            EXPECT_LT(ink.box.y0, at.y);
            EXPECT_GT(ink.box.y1, at.y);
        } else if (c.below) {
            EXPECT_GE(ink.box.y0, at.y);
            EXPECT_LE(ink.box.y1, at.y + 20);
        } else {
            EXPECT_LE(ink.box.y1, at.y);
            EXPECT_GE(ink.box.y0, at.y - 20);
        }
    }
}

TEST_F(TextLayout, LinesStackAndBoldInksMore) {
    EXPECT_EQ(rz.measureText("Fuel:1000\nScore:10", 16).y, 32);
    EXPECT_GT(rz.measureText("Fuel:1000", 16).x, rz.measureText("Score:1", 16).x);
    const Ink one = draw({.text = "Fuel", .position = {10, 10}, .pixelSize = 16});
    const Ink two = draw({.text = "Fuel\nFuel", .position = {10, 10}, .pixelSize = 16});
    // Exact doubling needs the second line to repeat the first at a whole-pixel offset without
    // overlapping it.
    EXPECT_EQ(two.count, one.count * 2);
    EXPECT_EQ(two.box.y1 - one.box.y1, 16);
    const Ink bold = draw({.text = "Fuel", .position = {10, 10}, .pixelSize = 16, .bold = true});
    EXPECT_GT(bold.count, one.count);
    // Colour and transparency.
    fb.clear(Color::black());
    rz.drawText({.text = "I", .position = {10, 10}, .pixelSize = 30, .color = Color::rgb8(255, 0, 0)});
    bool sawPureRed = false;
    for (int y = 0; y < fb.height(); ++y) {
        for (int x = 0; x < fb.width(); ++x) {
            const uint32_t p = fb.at(x, y);
            // The mask covers the green and blue bytes. A half-covered edge over black, such as
            // 0xFF000080, passes because only its red byte varies.
            EXPECT_EQ(p & 0xFFFF00u, 0u) << "only red ink";
            // At least one pixel must be fully covered, so the colour reaches the target undimmed.
            sawPureRed |= p == 0xFF0000FFu;
        }
    }
    EXPECT_TRUE(sawPureRed);
    EXPECT_EQ(draw({.text = "I", .position = {10, 10}, .pixelSize = 30, .color = {1, 1, 1, 0}}).count, 0);
}
