/*
 * Records draws as commands, compares two recordings and replays a range of one through a
 * rasterizer. Glyph pixels sit outside the commands in a reference-counted store, where each text
 * command holds one use until clear() gives it back. A text is recorded by beginText(), addGlyph()
 * and endText() in that order, or taken whole by repeatText(). Both repeatText() and
 * changedPixels() pair commands by index, so a draw inserted early shifts the ones after it. run()
 * leaves the list unchanged and writes through the rasterizer it is given.
 */
#include "platform/render/DrawList.h"

#include "platform/render/Pixel.h"
#include "platform/render/Texture.h"

#include <cstring>

namespace sk {

namespace {

PixelBounds unite(PixelBounds a, PixelBounds b) {
    // An empty box is left out, since its coordinates would otherwise stretch the result.
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool sameRect(Rect a, Rect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool sameColor(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

/// The glyphs of texts, one entry per text, each used by the lists that recorded or took it; an entry
/// no list uses keeps its memory for the next text.
class DrawList::TextStore {
public:
    struct Entry {
        std::vector<Glyph> glyphs;
        std::vector<uint8_t> bytes;
        uint32_t uses = 0;
    };

    uint32_t take() {
        uint32_t i;
        if (!m_free.empty()) {
            i = m_free.back();
            m_free.pop_back();
        } else {
            i = static_cast<uint32_t>(m_entries.size());
            m_entries.emplace_back();
            // An entry is on the free list at most once, so this much room means release() does
            // not have to allocate.
            m_free.reserve(m_entries.capacity());
        }
        Entry& e = m_entries[i];
        // Clearing keeps the vectors' capacity, which is what makes a reused entry cheap.
        e.glyphs.clear();
        e.bytes.clear();
        e.uses = 1;
        return i;
    }
    void keep(uint32_t i) { ++m_entries[i].uses; }
    void release(uint32_t i) {
        if (--m_entries[i].uses == 0) {
            m_free.push_back(i);
        }
    }
    Entry& operator[](uint32_t i) { return m_entries[i]; }
    const Entry& operator[](uint32_t i) const { return m_entries[i]; }

private:
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_free;
};

DrawList::DrawList() : m_texts(std::make_shared<TextStore>()) {}

DrawList::~DrawList() {
    // The store may outlive this list through another list's shared pointer, so the uses must be
    // given back here.
    clear();
}

void DrawList::shareTexts(DrawList& other) {
    // Text commands hold indexes into the old store, so they have to be released before the store
    // is replaced.
    clear();
    m_texts = other.m_texts;
}

void DrawList::clear() {
    // Repeated texts are released too, since repeatText() counted a use for them.
    for (const Command& cmd : m_commands) {
        if (cmd.kind == Kind::Text) {
            m_texts->release(cmd.text);
        }
    }
    m_commands.clear();
}

const DrawList::Glyph* DrawList::glyphs(const Command& text) const {
    return (*m_texts)[text.text].glyphs.data();
}

const uint8_t* DrawList::bytes(const Command& text) const {
    return (*m_texts)[text.text].bytes.data();
}

void DrawList::fill(PixelBounds clip, Color c) {
    if (clip.empty()) {
        return;
    }
    Command cmd{};
    cmd.kind = Kind::Fill;
    cmd.clip = clip;
    // A fill covers its whole clip, so the two rectangles are the same.
    cmd.bounds = clip;
    cmd.draw.tint = c;
    m_commands.push_back(cmd);
}

void DrawList::image(PixelBounds clip, PixelBounds bounds, const ImageDraw& d) {
    if (bounds.empty()) {
        return;
    }
    Command cmd{};
    cmd.kind = Kind::Image;
    cmd.clip = clip;
    cmd.bounds = bounds;
    cmd.draw = d;
    if (d.texture) {
        // Noted at recording time, so a later comparison needs no access to the texture. Without a
        // texture these fields stay zero.
        cmd.textureId = d.texture->id();
        cmd.textureVersion = d.texture->version();
        cmd.filter = static_cast<int>(d.texture->filter);
    }
    m_commands.push_back(cmd);
}

void DrawList::beginText(PixelBounds clip, uint32_t color) {
    Command cmd{};
    cmd.kind = Kind::Text;
    cmd.clip = clip;
    cmd.color = color;
    cmd.text = m_texts->take();
    m_commands.push_back(cmd);
}

void DrawList::addGlyph(PixelBounds box, const uint8_t* src, int stride) {
    // A repeated text shares its entry with the previous list, and adding a glyph would alter that
    // list's text as well.
    if (box.empty() || m_commands.empty() || m_commands.back().kind != Kind::Text ||
        m_commands.back().repeated) {
        return;
    }
    Command& cmd = m_commands.back();
    TextStore::Entry& text = (*m_texts)[cmd.text];
    const size_t offset = text.bytes.size();
    const auto w = static_cast<size_t>(box.width());
    text.bytes.resize(offset + w * static_cast<size_t>(box.height()));
    // Rows are packed without the source's gaps: a 3 by 2 box takes 6 bytes, read from src and src
    // + stride.
    for (int y = 0; y < box.height(); ++y) {
        std::memcpy(text.bytes.data() + offset + static_cast<size_t>(y) * w,
                    src + static_cast<size_t>(y) * static_cast<size_t>(stride), w);
    }
    text.glyphs.push_back({box, offset});
    ++cmd.glyphCount;
    cmd.byteCount = text.bytes.size();
    cmd.bounds = unite(cmd.bounds, box);
}

void DrawList::endText(uint64_t signature, Vec2 size) {
    // A text that is not ended keeps signature 0, which repeatText() does not accept.
    if (!m_commands.empty() && m_commands.back().kind == Kind::Text) {
        m_commands.back().signature = signature;
        m_commands.back().size = size;
    }
}

bool DrawList::repeatText(uint64_t signature, PixelBounds clip, Vec2& size) {
    const size_t at = m_commands.size();
    // The entry index means the same text only when both lists use one store. m_previous is a
    // plain pointer, so the previous list must stay alive and keep its commands while this one is
    // recorded.
    if (!m_previous || m_previous == this || m_previous->m_texts != m_texts ||
        at >= m_previous->m_commands.size() || signature == 0) {
        return false;
    }
    const Command& before = m_previous->m_commands[at];
    if (before.kind != Kind::Text || before.signature != signature || !(before.clip == clip)) {
        return false;
    }
    // The old colour, bounds and counts are copied as they are, and only the signature and clip
    // were compared. The signature therefore has to cover everything else that affects the pixels,
    // colour included. It is copied too, so the next list can repeat this text again.
    Command cmd = before;
    cmd.repeated = true;
    // The second use keeps the glyphs alive when the previous list is cleared.
    m_texts->keep(cmd.text);
    m_commands.push_back(cmd);
    size = before.size;
    return true;
}

bool DrawList::same(const Command& a, const DrawList& other, const Command& b) const {
    if (a.kind != b.kind || !(a.clip == b.clip) || !(a.bounds == b.bounds)) {
        return false;
    }
    switch (a.kind) {
    case Kind::Fill:
        return sameColor(a.draw.tint, b.draw.tint);
    case Kind::Image:
        // Ids are never reused, so the previous frame's texture is not looked at (it may be gone).
        return a.textureId == b.textureId && a.textureVersion == b.textureVersion && a.filter == b.filter &&
               sameRect(a.draw.dest, b.draw.dest) && sameRect(a.draw.uv, b.draw.uv) &&
               sameColor(a.draw.tint, b.draw.tint);
    case Kind::Text:
        if (a.color != b.color || a.glyphCount != b.glyphCount || a.byteCount != b.byteCount) {
            return false;
        }
        if (m_texts == other.m_texts && a.text == b.text) {
            return true; // one recording of the text, shared
        }
        // Offsets follow from the box sizes in recording order, so equal boxes mean equal offsets
        // and one comparison of all the bytes is enough.
        for (size_t i = 0; i < a.glyphCount; ++i) {
            if (!(glyphs(a)[i].bounds == other.glyphs(b)[i].bounds)) {
                return false;
            }
        }
        return a.byteCount == 0 || std::memcmp(bytes(a), other.bytes(b), a.byteCount) == 0;
    }
    return false;
}

PixelBounds DrawList::changedPixels(const DrawList& before, const DrawList& after, PixelBounds screen) {
    // Without a partner for every command no smaller area can be worked out.
    if (before.m_commands.size() != after.m_commands.size()) {
        return screen;
    }
    PixelBounds changed{};
    for (size_t i = 0; i < after.m_commands.size(); ++i) {
        const Command& a = before.m_commands[i];
        const Command& b = after.m_commands[i];
        // A text taken from this place of the list before is that text: its glyphs need no comparing.
        if (b.repeated && after.m_previous == &before) {
            continue;
        }
        if (!before.same(a, after, b)) {
            // Both places count, because the old pixels must go and the new ones appear. An image
            // moved from columns 0 to 10 to columns 20 to 30 marks columns 0 to 30.
            changed = unite(changed, unite(a.bounds, b.bounds));
        }
    }
    return changed.intersect(screen);
}

void DrawList::run(Rasterizer& raster, PixelBounds limit, size_t first, size_t last) const {
    for (size_t i = first; i < last && i < m_commands.size(); ++i) {
        const Command& cmd = m_commands[i];
        const PixelBounds clip = cmd.clip.intersect(limit);
        if (clip.intersect(cmd.bounds).empty()) {
            continue;
        }
        raster.setClip(clip);
        switch (cmd.kind) {
        case Kind::Fill:
            raster.fill(cmd.draw.tint);
            break;
        case Kind::Image:
            // The partner must lie inside [first, last), otherwise a caller drawing the list in
            // ranges would get it twice. It must also share the clip, since one setClip() serves
            // both images.
            if (i + 1 < last && i + 1 < m_commands.size() && m_commands[i + 1].kind == Kind::Image &&
                m_commands[i + 1].clip == cmd.clip) {
                // Two images in a row (a band's ground and its shade): blended in one pass where it can.
                raster.drawImageShaded(cmd.draw, m_commands[i + 1].draw);
                // The second image is already drawn, so the loop steps over it.
                ++i;
            } else {
                raster.drawImage(cmd.draw);
            }
            break;
        case Kind::Text: {
            const TextStore::Entry& text = (*m_texts)[cmd.text];
            for (size_t g = 0; g < cmd.glyphCount; ++g) {
                const Glyph& glyph = text.glyphs[g];
                raster.drawCoverage(glyph.bounds, text.bytes.data() + glyph.offset, glyph.bounds.width(),
                                    cmd.color);
            }
            break;
        }
        }
    }
    raster.resetClip();
}

} // namespace sk
