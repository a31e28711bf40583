/*
 * Turns a component's world position and lossy scale into a pixel rectangle for drawing and hit
 * tests, and shrinks objects too wide for the canvas.
 */
#include "platform/ui/UiWidget.h"

#include <algorithm>

namespace sk {

namespace {
Rect rectFor(const Component& c, Vec2 size, const UiCanvas& canvas) {
    const Vec3 p = c.transform().position();
    const Vec3 s = c.transform().lossyScale();
    return canvas.toPixels({p.x, p.y}, {size.x * s.x, size.y * s.y});
}
} // namespace

Rect UiWidget::pixelRect(const UiCanvas& canvas) const {
    return rectFor(*this, size, canvas);
}

Rect UiButton::pixelRect(const UiCanvas& canvas) const {
    if (auto* w = object().getComponent<UiWidget>()) {
        return w->pixelRect(canvas);
    }
    return rectFor(*this, size, canvas);
}

float UiFitWidth::scaleFor(float canvasWidth) const {
    if (width <= 0 || canvasWidth <= 0) {
        return 1;
    }
    // With the defaults, a 576-unit canvas gives (576 - 80) / 640 = 0.775; the 0.1 floor keeps the
    // scale positive on very narrow canvases.
    return std::clamp((canvasWidth - 2 * margin) / width, 0.1f, 1.f);
}

void UiFitWidth::fit() {
    const float s = scaleFor(UiCanvas{runtime().screenSize()}.width());
    transform().localScale = {s, s, 1};
}

} // namespace sk
