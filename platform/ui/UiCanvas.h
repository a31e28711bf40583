#pragma once
// The screen-space canvas of the widget package. Widgets are placed in UI units on a canvas 1280 units
// tall centred on the screen (its width follows the aspect ratio); an object's world x, y are its
// widget's centre in those units. The canvas scales uniformly with the screen height.

#include "platform/core/Math.h"

namespace sk {

struct UiCanvas {
    static constexpr float kReferenceHeight = 1280.f;
    Vec2 screen; ///< pixels

    float scale() const { return screen.y / kReferenceHeight; }
    float width() const { return screen.y > 0 ? kReferenceHeight * screen.x / screen.y : 0; }
    /// Rectangle in pixels, top-left origin, of a widget centred at `centre` with `size` (UI units).
    Rect toPixels(Vec2 centre, Vec2 size) const {
        const float s = scale();
        const float cx = screen.x * 0.5f + centre.x * s;
        const float cy = screen.y * 0.5f - centre.y * s;
        return {cx - size.x * s * 0.5f, cy - size.y * s * 0.5f, size.x * s, size.y * s};
    }
    /// Pointer position (pixels, bottom-left origin) in top-left pixel space.
    Vec2 pointerToTopLeft(Vec2 pointer) const { return {pointer.x, screen.y - pointer.y}; }
};

} // namespace sk
