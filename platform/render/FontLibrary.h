#pragma once
// The fonts text is drawn with, and a cache of their rasterised glyphs. Every character is looked up
// in a chain of font files, first to last, so one string can mix scripts that no single font covers
// (Latin and Cyrillic from DejaVu Sans, Hangul and kana from Droid Sans Fallback). Bold text tries the
// bold files first, then the regular chain.
//
// The setting "render.fonts" (colon-separated paths) replaces the regular chain, "render.fonts.bold"
// the bold files. Fonts are read on first use; a file that is missing or unreadable is logged once and
// skipped, and with no font at all text draws nothing.
//
// Glyph bitmaps (8-bit coverage) live in one atlas keyed by (font, code point, pixel size). The atlas
// grows to kMaxAtlasHeight rows; when that is full it is emptied and refilled on demand.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sk {

class DeviceLog;
class Settings;

class FontLibrary {
public:
    static constexpr int kMaxPixelSize = 512;
    static constexpr int kAtlasWidth = 1024;
    static constexpr int kMaxAtlasHeight = 4096;

    /// One rasterised glyph. `bitmap` points into the atlas and stays valid until the next glyph() call.
    struct Glyph {
        int font = -1;         ///< index of the font that supplied it
        int glyphIndex = 0;    ///< index inside that font (0 is the font's missing-glyph box)
        float advance = 0;     ///< pen advance in pixels
        int left = 0, top = 0; ///< bitmap origin relative to the pen on the baseline (top < 0 is above)
        int width = 0, height = 0;
        const uint8_t* bitmap = nullptr;
        int stride = kAtlasWidth;
    };

    explicit FontLibrary(DeviceLog* log = nullptr);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    static std::vector<std::string> defaultRegularPaths();
    static std::vector<std::string> defaultBoldPaths();

    /// Replaces the font files (takes effect at the next use; the cache is dropped).
    void setFontPaths(std::vector<std::string> regular, std::vector<std::string> bold);
    /// Applies "render.fonts" and "render.fonts.bold" when set; unset ones keep the defaults.
    void configure(const Settings& settings);

    /// True when at least one font could be read (reads them on first call).
    bool hasFonts();
    size_t loadedFontCount();

    /// The glyph for a code point at a pixel size (line height in pixels, clamped to 1..kMaxPixelSize),
    /// from the first font of the chain that has it, else the first font's missing-glyph box.
    /// False only when there is no font.
    bool glyph(char32_t codepoint, int pixelSize, bool bold, Glyph& out);
    /// Extra advance between two glyphs of the same font (0 across fonts).
    float kerning(const Glyph& left, const Glyph& right, int pixelSize);
    /// Distance from the top of a line to its baseline, in pixels, from the chain's first font.
    float ascent(int pixelSize, bool bold);

    size_t cachedGlyphCount() const { return m_glyphs.size(); }
    int atlasHeight() const { return m_atlasHeight; }
    /// How many times the full atlas was emptied.
    int atlasResets() const { return m_atlasResets; }
    /// Changes when the font files are replaced (glyphs drawn before may look different now).
    uint64_t generation() const { return m_generation; }

    static int clampPixelSize(int px) { return px < 1 ? 1 : (px > kMaxPixelSize ? kMaxPixelSize : px); }

private:
    struct Font;
    struct Entry {
        int font;
        int glyphIndex;
        float advance;
        int left, top, width, height;
        int atlasX, atlasY;
    };

    void ensureLoaded();
    /// Loads every readable file of a slot; logs the slot once when none of its files exists.
    std::vector<int> loadSlot(const std::vector<std::string>& files);
    int fontFor(char32_t cp, bool bold);
    float scaleFor(int font, int pixelSize) const;
    bool place(int w, int h, int& x, int& y);
    void resetAtlas();

    DeviceLog* m_log;
    std::vector<std::vector<std::string>> m_regularSlots;
    std::vector<std::vector<std::string>> m_boldSlots;
    bool m_loaded = false;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::vector<int> m_regularChain;
    std::vector<int> m_boldChain;
    bool m_reportedNoFont = false;

    std::unordered_map<uint64_t, int> m_fontChoice; ///< (bold, code point) -> font
    std::unordered_map<uint64_t, Entry> m_glyphs;   ///< (font, pixel size, code point) -> entry

    std::vector<uint8_t> m_atlas;
    /// Kerning of glyph pairs met so far, in font units (looking a pair up in a font's tables costs
    /// more than drawing the glyph); direct-mapped, the key 0 for an empty place.
    struct KernPair {
        uint64_t key = 0;
        int value = 0;
    };
    std::vector<KernPair> m_kerns = std::vector<KernPair>(4096);
    int m_atlasHeight = 0;
    int m_shelfX = 0, m_shelfY = 0, m_shelfHeight = 0;
    int m_atlasResets = 0;
    uint64_t m_generation = 0;
};

} // namespace sk
