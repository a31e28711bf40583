/*
 * Chooses a font for each character, rasterises glyphs into one shared coverage atlas and returns
 * their metrics and pixels. Paths wait in slots until ensureLoaded() turns them into a regular and
 * a bold chain of indexes into m_fonts. glyph() asks fontFor() for the first font in the chain
 * that has the character, then looks in its cache or packs a new bitmap with place(). Bitmap
 * pointers lead into m_atlas, so a later glyph() call that grows or resets the atlas can make them
 * stale. Changing the paths drops all that was derived from the old fonts.
 */
#include "platform/render/FontLibrary.h"

#include "platform/core/DeviceLog.h"
#include "platform/core/SettingRegistry.h"
#include "platform/core/Settings.h"
#include "platform/render/FontFile.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingText("render.fonts", "",
                    "the regular font files, a colon-separated chain (default: the system's)"),
    sk::settingText("render.fonts.bold", "",
                    "the bold font files, a colon-separated chain (default: the system's)"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDroidFull = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* kDroid = "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf";
// Rows the atlas starts with; place() doubles this as needed, up to kMaxAtlasHeight.
constexpr int kInitialAtlasHeight = 256;

std::vector<std::string> splitPaths(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // Empty pieces are dropped, so "a::b" gives a and b, and an empty list gives no paths. The
    // last piece sets start past the end, which stops the loop.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            out.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// With one file per slot, loadSlot() reports each missing file by itself.
std::vector<std::vector<std::string>> singleSlots(const std::vector<std::string>& paths) {
    std::vector<std::vector<std::string>> slots;
    for (const auto& p : paths) {
        slots.push_back({p});
    }
    return slots;
}

} // namespace

struct FontLibrary::Font {
    std::string path;
    /// The file's bytes: mapped read-only where the system can (only the pages of glyphs drawn are
    /// ever read into memory, and they are the file cache's, shared), else read whole.
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    // Holds the file when it was read whole; stays empty when the file is mapped.
    std::vector<unsigned char> data;
    void* mapped = nullptr;
    // Keeps a pointer into the font's bytes, so those must live as long as it does. This is one
    // reason a Font cannot be copied; the other is that the destructor gives back the mapping.
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font() {
        if (mapped) {
            unmapFontFile(mapped, size);
        }
    }

    // Returns false only when the file cannot be opened. One that opens but cannot be read ends
    // with size 0, and loadSlot() reports it as unusable instead of missing.
    bool load() {
        mapped = mapFontFile(path, size);
        if (mapped) {
            bytes = static_cast<const unsigned char*>(mapped);
            return true;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        // One read of the whole file (a font is a few megabytes; byte by byte it costs milliseconds).
        in.seekg(0, std::ios::end);
        const std::streamoff n = in.tellg();
        in.seekg(0, std::ios::beg);
        // tellg() gives -1 on failure, which becomes a size of 0 here.
        data.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
            data.clear();
        }
        bytes = data.data();
        size = data.size();
        return true;
    }
};

FontLibrary::FontLibrary(DeviceLog* log) : m_log(log) {
    // The two fallback paths share a slot, so having just one of them logs nothing.
    m_regularSlots = {{kDejaVu}, {kDroidFull, kDroid}};
    m_boldSlots = {{kDejaVuBold}};
}

FontLibrary::~FontLibrary() = default;

std::vector<std::string> FontLibrary::defaultRegularPaths() {
    // A flat list: passed to setFontPaths(), each path gets its own slot and an absent one is
    // logged, unlike with the constructor's slots.
    return {kDejaVu, kDroidFull, kDroid};
}

std::vector<std::string> FontLibrary::defaultBoldPaths() {
    return {kDejaVuBold};
}

void FontLibrary::setFontPaths(std::vector<std::string> regular, std::vector<std::string> bold) {
    m_regularSlots = singleSlots(regular);
    m_boldSlots = singleSlots(bold);
    m_loaded = false;
    m_reportedNoFont = false;
    // Font indexes are handed out afresh at the next load, so the chains, font choices, kerning
    // pairs and glyphs that contain old indexes must all go with the fonts.
    m_fonts.clear();
    m_regularChain.clear();
    m_boldChain.clear();
    m_fontChoice.clear();
    std::fill(m_kerns.begin(), m_kerns.end(), KernPair{});
    resetAtlas();
    m_atlasResets = 0;
    ++m_generation;
}

void FontLibrary::configure(const Settings& settings) {
    if (!settings.has("render.fonts") && !settings.has("render.fonts.bold")) {
        return;
    }
    // Saved first, because setFontPaths() is called here for its reset and empties both slot
    // lists. Whichever setting is absent then gets its old slots back.
    auto regular = m_regularSlots;
    auto bold = m_boldSlots;
    setFontPaths({}, {});
    m_regularSlots = settings.has("render.fonts") ? singleSlots(splitPaths(settings.get("render.fonts")))
                                                  : std::move(regular);
    m_boldSlots = settings.has("render.fonts.bold")
                      ? singleSlots(splitPaths(settings.get("render.fonts.bold")))
                      : std::move(bold);
}

// Returns the m_fonts indexes of all files in the slot that load, not just the first. A path
// loaded before is reused, so a file named in both the regular and bold lists is read once.
std::vector<int> FontLibrary::loadSlot(const std::vector<std::string>& files) {
    std::vector<int> loaded;
    std::string missing;
    for (const auto& path : files) {
        int index = -1;
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            if (m_fonts[i]->path == path) {
                index = static_cast<int>(i);
            }
        }
        if (index < 0) {
            auto font = std::make_unique<Font>();
            font->path = path;
            if (!font->load()) {
                missing += (missing.empty() ? "" : ", ") + path;
                continue;
            }
            // Index 0 picks the first font of a collection file. An empty file is turned away
            // before the font parser reads any bytes.
            const int offset = font->size == 0 ? -1 : stbtt_GetFontOffsetForIndex(font->bytes, 0);
            if (offset < 0 || !stbtt_InitFont(&font->info, font->bytes, offset)) {
                if (m_log) {
                    m_log->write("font file is not a usable TrueType font, skipped: " + path);
                }
                continue;
            }
            int lineGap = 0;
            stbtt_GetFontVMetrics(&font->info, &font->ascent, &font->descent, &lineGap);
            // scaleFor() divides by this difference, so a font gets into m_fonts only when it is
            // positive.
            if (font->ascent - font->descent <= 0) {
                if (m_log) {
                    m_log->write("font file has no usable metrics, skipped: " + path);
                }
                continue;
            }
            m_fonts.push_back(std::move(font));
            index = static_cast<int>(m_fonts.size()) - 1;
        }
        loaded.push_back(index);
    }
    // A slot of alternatives is only missing when none of its files is there.
    if (loaded.empty() && !missing.empty() && m_log) {
        m_log->write("font file not found, skipped: " + missing);
    }
    return loaded;
}

void FontLibrary::ensureLoaded() {
    if (m_loaded) {
        return;
    }
    // Set before loading, so fonts that fail are not tried again on every call.
    m_loaded = true;
    const auto append = [](std::vector<int>& chain, int f) {
        if (std::find(chain.begin(), chain.end(), f) == chain.end()) {
            chain.push_back(f);
        }
    };
    for (const auto& slot : m_regularSlots) {
        for (int f : loadSlot(slot)) {
            append(m_regularChain, f);
        }
    }
    for (const auto& slot : m_boldSlots) {
        for (int f : loadSlot(slot)) {
            append(m_boldChain, f);
        }
    }
    // The regular fonts follow the bold ones, so a character the bold files lack is still drawn,
    // in regular weight. append() skips fonts already in the chain.
    for (int f : m_regularChain) {
        append(m_boldChain, f);
    }
    if (m_fonts.empty() && !m_reportedNoFont) {
        m_reportedNoFont = true;
        if (m_log) {
            m_log->write("no font could be read; text is not drawn");
        }
    }
}

bool FontLibrary::hasFonts() {
    ensureLoaded();
    return !m_fonts.empty();
}

size_t FontLibrary::loadedFontCount() {
    ensureLoaded();
    return m_fonts.size();
}

// Makes the distance from ascent to descent equal pixelSize. Descent is normally negative: ascent
// 1900, descent -500 and size 24 give 24 / 2400 = 0.01 pixels per font unit.
float FontLibrary::scaleFor(int font, int pixelSize) const {
    const Font& f = *m_fonts[static_cast<size_t>(font)];
    return static_cast<float>(pixelSize) / static_cast<float>(f.ascent - f.descent);
}

int FontLibrary::fontFor(char32_t cp, bool bold) {
    // Bit 32 lies above any code point, so the bold and regular choices for one character stay
    // apart.
    const uint64_t key = (bold ? (1ull << 32) : 0ull) | cp;
    if (auto it = m_fontChoice.find(key); it != m_fontChoice.end()) {
        return it->second;
    }
    const auto& chain = bold ? m_boldChain : m_regularChain;
    // When no font has the character, the first in the chain is used and supplies its
    // missing-glyph shape. An empty chain gives -1, which is remembered as well.
    int chosen = chain.empty() ? -1 : chain.front();
    for (int f : chain) {
        if (stbtt_FindGlyphIndex(&m_fonts[static_cast<size_t>(f)]->info, static_cast<int>(cp)) != 0) {
            chosen = f;
            break;
        }
    }
    m_fontChoice.emplace(key, chosen);
    return chosen;
}

float FontLibrary::ascent(int pixelSize, bool bold) {
    ensureLoaded();
    const auto& chain = bold ? m_boldChain : m_regularChain;
    if (chain.empty()) {
        return 0;
    }
    const int px = clampPixelSize(pixelSize);
    // The chain's first font sets the ascent for the whole style, even where single characters
    // come from a fallback font.
    return static_cast<float>(m_fonts[static_cast<size_t>(chain.front())]->ascent) *
           scaleFor(chain.front(), px);
}

void FontLibrary::resetAtlas() {
    // Cached glyphs hold atlas positions, so they must be dropped together with the pixels.
    m_glyphs.clear();
    m_atlas.assign(static_cast<size_t>(kAtlasWidth) * kInitialAtlasHeight, 0);
    m_atlasHeight = kInitialAtlasHeight;
    m_shelfX = m_shelfY = m_shelfHeight = 0;
}

// Packs glyphs left to right on shelves, each as tall as its tallest cell. A 9 by 14 glyph takes a
// 10 by 15 cell; if that is the tallest on its shelf, the next shelf starts 15 rows lower. Returns
// false when the glyph does not fit.
bool FontLibrary::place(int w, int h, int& x, int& y) {
    if (m_atlasHeight == 0) {
        resetAtlas();
    }
    // One empty column and row between glyphs keeps them apart.
    const int pw = w + 1, ph = h + 1;
    if (pw > kAtlasWidth || ph > kMaxAtlasHeight) {
        return false;
    }
    if (m_shelfX + pw > kAtlasWidth) {
        m_shelfY += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    while (m_shelfY + ph > m_atlasHeight) {
        if (m_atlasHeight >= kMaxAtlasHeight) {
            return false;
        }
        m_atlasHeight = std::min(m_atlasHeight * 2, kMaxAtlasHeight);
        // The width is fixed, so new rows are added at the end and placed glyphs keep their
        // coordinates. The memory itself may move.
        m_atlas.resize(static_cast<size_t>(kAtlasWidth) * static_cast<size_t>(m_atlasHeight), 0);
    }
    x = m_shelfX;
    y = m_shelfY;
    m_shelfX += pw;
    m_shelfHeight = std::max(m_shelfHeight, ph);
    return true;
}

bool FontLibrary::glyph(char32_t codepoint, int pixelSize, bool bold, Glyph& out) {
    ensureLoaded();
    const int font = fontFor(codepoint, bold);
    if (font < 0) {
        return false;
    }
    const int px = clampPixelSize(pixelSize);
    // The chosen font is in the key, not the bold flag, so a fallback glyph used by both styles is
    // rasterised once per size.
    const uint64_t key = (static_cast<uint64_t>(font) << 48) | (static_cast<uint64_t>(px) << 32) | codepoint;
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end()) {
        const Font& f = *m_fonts[static_cast<size_t>(font)];
        const float scale = scaleFor(font, px);
        Entry e{};
        e.font = font;
        e.glyphIndex = stbtt_FindGlyphIndex(&f.info, static_cast<int>(codepoint));
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&f.info, e.glyphIndex, &advance, &bearing);
        e.advance = static_cast<float>(advance) * scale;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&f.info, e.glyphIndex, scale, scale, &x0, &y0, &x1, &y1);
        e.left = x0;
        // Measured downwards from the baseline, so it is negative for a glyph that rises above it.
        e.top = y0;
        e.width = std::max(0, x1 - x0);
        e.height = std::max(0, y1 - y0);
        // A blank glyph such as a space takes no atlas room but keeps its advance.
        if (e.width > 0 && e.height > 0) {
            if (!place(e.width, e.height, e.atlasX, e.atlasY)) {
                // The atlas is full (or the glyph can never fit): start it afresh.
                resetAtlas();
                ++m_atlasResets;
                if (!place(e.width, e.height, e.atlasX, e.atlasY)) {
                    // Cached as blank, so asking again finds the entry and does not empty the
                    // atlas a second time.
                    e.width = e.height = 0;
                }
            }
            if (e.width > 0) {
                stbtt_MakeGlyphBitmap(&f.info,
                                      m_atlas.data() + static_cast<size_t>(e.atlasY) * kAtlasWidth + e.atlasX,
                                      e.width, e.height, kAtlasWidth, scale, scale, e.glyphIndex);
            }
        }
        // Added only after placing, because resetAtlas() clears m_glyphs and would remove an entry
        // made earlier.
        it = m_glyphs.emplace(key, e).first;
    }
    const Entry& e = it->second;
    out.font = e.font;
    out.glyphIndex = e.glyphIndex;
    out.advance = e.advance;
    out.left = e.left;
    out.top = e.top;
    out.width = e.width;
    out.height = e.height;
    out.stride = kAtlasWidth;
    // Worked out on each call from the stored position, since the atlas memory may have moved
    // since the glyph was cached.
    out.bitmap =
        e.width > 0 ? m_atlas.data() + static_cast<size_t>(e.atlasY) * kAtlasWidth + e.atlasX : nullptr;
    return true;
}

float FontLibrary::kerning(const Glyph& left, const Glyph& right, int pixelSize) {
    // Kerning values belong to one font's tables, so a pair from two fonts gets none.
    if (left.font < 0 || left.font != right.font) {
        return 0;
    }
    // The added 1 keeps font 0 with glyphs 0 and 0 from giving key 0, which marks an empty slot.
    const uint64_t key =
        (static_cast<uint64_t>(left.font) << 42 | static_cast<uint64_t>(left.glyphIndex) << 21 |
         static_cast<uint64_t>(right.glyphIndex)) +
        1;
    // The top 12 bits of the product choose one of 4096 slots, so m_kerns must have that many.
    // Pairs that meet in a slot replace each other, and the full key tells them apart.
    KernPair& slot = m_kerns[(key * 0x9E3779B97F4A7C15ull) >> 52];
    if (slot.key != key) {
        const Font& f = *m_fonts[static_cast<size_t>(left.font)];
        // Stored in font units, so one entry serves all pixel sizes and scaling is done on return.
        slot = {key, stbtt_GetGlyphKernAdvance(&f.info, left.glyphIndex, right.glyphIndex)};
    }
    const int k = slot.value;
    return k == 0 ? 0.f : static_cast<float>(k) * scaleFor(left.font, clampPixelSize(pixelSize));
}

} // namespace sk
