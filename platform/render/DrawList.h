#pragma once
// The draws of one frame as they were asked for (fills, images, text), kept to be drawn afterwards: in
// row bands on several threads (each band clips every draw to its rows, which gives the same pixels as
// drawing it whole), and compared with the previous frame's list, so that only the pixels of draws that
// changed are drawn again.
//
// A text keeps the coverage of its glyphs, copied out of the font atlas when it is recorded, so the
// bands read nothing that the main thread may change meanwhile. The copies live in a store that lists
// can share (shareTexts): a text recorded again from the same place of the previous list takes the same
// copy, so a text that stays costs neither a copy nor a comparison per frame. An image keeps the
// texture's id and version: the same draw of an unchanged texture gives the same pixels. Recording
// allocates nothing once the list's vectors and the store's copies have grown to a frame's size.

#include "platform/render/Rasterizer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

class Texture;

class DrawList {
public:
    enum class Kind : uint8_t { Fill, Image, Text };
    /// One glyph's pixels within its draw's clip: coverage bytes at `offset` in its text's bytes,
    /// `bounds.width()` per row.
    struct Glyph {
        PixelBounds bounds;
        size_t offset;
    };
    struct Command {
        Kind kind;
        PixelBounds clip;   ///< the clip it was drawn with
        PixelBounds bounds; ///< the pixels it can touch (within the clip)
        ImageDraw draw;     ///< Image: the draw; Fill: draw.tint is the colour
        uint64_t textureId = 0, textureVersion = 0;
        int filter = 0;     ///< Image: the texture's filter when recorded
        uint32_t color = 0; ///< Text: packed colour, its alpha the text's
        uint32_t text = 0;  ///< Text: its glyphs' entry in the text store
        size_t glyphCount = 0, byteCount = 0;
        uint64_t signature = 0; ///< Text: what it was made from (0: unknown)
        Vec2 size;              ///< Text: its measured size
        bool repeated = false;  ///< Text: taken by repeatText from the same place in the previous list
    };

    DrawList();
    ~DrawList();
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;

    /// Keeps texts in `other`'s store from now on (this list is cleared first), so each list can take
    /// the other's texts without copying them.
    void shareTexts(DrawList& other);

    void clear();
    bool empty() const { return m_commands.empty(); }
    size_t size() const { return m_commands.size(); }
    const std::vector<Command>& commands() const { return m_commands; }
    /// A text command's glyphs and their coverage bytes.
    const Glyph* glyphs(const Command& text) const;
    const uint8_t* bytes(const Command& text) const;

    void fill(PixelBounds clip, Color c);
    void image(PixelBounds clip, PixelBounds bounds, const ImageDraw& d);
    /// Starts a text drawn with this colour (alpha included); its glyphs follow with addGlyph.
    void beginText(PixelBounds clip, uint32_t color);
    /// A glyph of the text begun last: `box` (within the clip) of coverage rows at `src`, `stride` apart.
    void addGlyph(PixelBounds box, const uint8_t* src, int stride);

    /// Ends the text begun last: made from what `signature` sums up, measuring `size`.
    void endText(uint64_t signature, Vec2 size);
    /// The list drawn before this one, whose texts may be taken again (null: none).
    void setPrevious(const DrawList* previous) { m_previous = previous; }
    /// When the draw at this place in the previous list was a text made from the same (same signature,
    /// same clip), records it again as it was and gives its size: no glyph is looked up, laid out or
    /// copied.
    bool repeatText(uint64_t signature, PixelBounds clip, Vec2& size);

    /// The pixels that may differ between the pictures of two lists drawn from an empty screen: the
    /// bounding rectangle of the draws that are not the same in both (the whole of `screen` when the
    /// lists do not pair up draw for draw). Empty when they draw the same picture.
    static PixelBounds changedPixels(const DrawList& before, const DrawList& after, PixelBounds screen);

    /// Draws commands [first, last) with `raster`, each clipped to `limit` as well as its own clip.
    void run(Rasterizer& raster, PixelBounds limit, size_t first, size_t last) const;

private:
    class TextStore;
    bool same(const Command& a, const DrawList& other, const Command& b) const;

    std::vector<Command> m_commands;
    std::shared_ptr<TextStore> m_texts;
    const DrawList* m_previous = nullptr;
};

} // namespace sk
