#include "platform/render/DrawList.h"

#include "platform/render/Pixel.h"
#include "platform/render/Texture.h"

#include <cstring>

namespace sk {

namespace {

PixelBounds unite(PixelBounds a, PixelBounds b) {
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

void DrawList::clear() {
    m_commands.clear();
    m_glyphs.clear();
    m_bytes.clear();
}

void DrawList::fill(PixelBounds clip, Color c) {
    if (clip.empty()) {
        return;
    }
    Command cmd{};
    cmd.kind = Kind::Fill;
    cmd.clip = clip;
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
    cmd.firstGlyph = m_glyphs.size();
    cmd.firstByte = m_bytes.size();
    m_commands.push_back(cmd);
}

void DrawList::addGlyph(PixelBounds box, const uint8_t* src, int stride) {
    if (box.empty() || m_commands.empty() || m_commands.back().kind != Kind::Text) {
        return;
    }
    Command& cmd = m_commands.back();
    const size_t offset = m_bytes.size();
    const auto w = static_cast<size_t>(box.width());
    m_bytes.resize(offset + w * static_cast<size_t>(box.height()));
    for (int y = 0; y < box.height(); ++y) {
        std::memcpy(m_bytes.data() + offset + static_cast<size_t>(y) * w,
                    src + static_cast<size_t>(y) * static_cast<size_t>(stride), w);
    }
    m_glyphs.push_back({box, offset});
    ++cmd.glyphCount;
    cmd.byteCount = m_bytes.size() - cmd.firstByte;
    cmd.bounds = unite(cmd.bounds, box);
}

void DrawList::endText(uint64_t signature, Vec2 size) {
    if (!m_commands.empty() && m_commands.back().kind == Kind::Text) {
        m_commands.back().signature = signature;
        m_commands.back().size = size;
    }
}

bool DrawList::repeatText(uint64_t signature, PixelBounds clip, Vec2& size) {
    const size_t at = m_commands.size();
    if (!m_previous || m_previous == this || at >= m_previous->m_commands.size() || signature == 0) {
        return false;
    }
    const Command& before = m_previous->m_commands[at];
    if (before.kind != Kind::Text || before.signature != signature || !(before.clip == clip)) {
        return false;
    }
    Command cmd = before;
    cmd.repeated = true;
    cmd.firstGlyph = m_glyphs.size();
    cmd.firstByte = m_bytes.size();
    m_bytes.insert(m_bytes.end(), m_previous->m_bytes.begin() + static_cast<std::ptrdiff_t>(before.firstByte),
                   m_previous->m_bytes.begin() +
                       static_cast<std::ptrdiff_t>(before.firstByte + before.byteCount));
    for (size_t g = 0; g < before.glyphCount; ++g) {
        Glyph glyph = m_previous->m_glyphs[before.firstGlyph + g];
        glyph.offset = glyph.offset - before.firstByte + cmd.firstByte;
        m_glyphs.push_back(glyph);
    }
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
        for (size_t i = 0; i < a.glyphCount; ++i) {
            if (!(m_glyphs[a.firstGlyph + i].bounds == other.m_glyphs[b.firstGlyph + i].bounds)) {
                return false;
            }
        }
        return std::memcmp(m_bytes.data() + a.firstByte, other.m_bytes.data() + b.firstByte, a.byteCount) ==
               0;
    }
    return false;
}

PixelBounds DrawList::changedPixels(const DrawList& before, const DrawList& after, PixelBounds screen) {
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
            if (i + 1 < last && i + 1 < m_commands.size() && m_commands[i + 1].kind == Kind::Image &&
                m_commands[i + 1].clip == cmd.clip) {
                // Two images in a row (a band's ground and its shade): blended in one pass where it can.
                raster.drawImageShaded(cmd.draw, m_commands[i + 1].draw);
                ++i;
            } else {
                raster.drawImage(cmd.draw);
            }
            break;
        case Kind::Text:
            for (size_t g = 0; g < cmd.glyphCount; ++g) {
                const Glyph& glyph = m_glyphs[cmd.firstGlyph + g];
                raster.drawCoverage(glyph.bounds, m_bytes.data() + glyph.offset, glyph.bounds.width(),
                                    cmd.color);
            }
            break;
        }
    }
    raster.resetClip();
}

} // namespace sk
