#pragma once
// Bold lettering drawn as thick strokes, so the game's logo, count-down digits and badges need no font
// file. Glyphs are centre-line polylines in a box one unit high; the stroke gives them their weight.

#include "scenes/art/Canvas.h"

#include <string_view>

namespace sk::art {

struct TextStyle {
    float height = 64;  ///< cap height of the stroke centre lines, pixels
    float stroke = 16;  ///< stroke width, pixels
    float tracking = 4; ///< extra space between glyphs, pixels
    float slant = 0;    ///< forward lean: x shift per pixel of height above the middle
};

/// True when every character of text has a glyph (A-Z, 0-9, space, + - ! : .).
bool hasGlyphs(std::string_view text);
/// Outer width of the drawn text, stroke included.
float textWidth(std::string_view text, const TextStyle& style);
/// Outer height of the drawn text, stroke included.
inline float textHeight(const TextStyle& style) {
    return style.height + style.stroke;
}
/// The text as one shape whose outer box starts at topLeft. Characters without a glyph are skipped.
Shape textShape(std::string_view text, Vec2 topLeft, const TextStyle& style);
/// The text as one shape centred on c.
Shape textCentred(std::string_view text, Vec2 c, const TextStyle& style);

} // namespace sk::art
