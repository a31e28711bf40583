/*
 * Builds a View, a snapshot of the projection taken from the viewport, screen size and object
 * position, and derives the conversions between world and screen from it. The arithmetic runs in
 * double and is narrowed to float only in the results. Screen points have their origin at the
 * bottom left, while View::toPixels flips y for the framebuffer's top-left origin, so the two
 * kinds of pixel must not be mixed. Each Camera query takes a fresh View, so it follows changes to
 * the camera at once.
 */
#include "platform/render/Camera.h"

#include "platform/render/RenderSystem.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/Transform.h"

#include <algorithm>

namespace sk {

Camera::View Camera::view() const {
    View v;
    const Vec2 screen = runtime().screenSize();
    const double sw = std::max(0.f, screen.x), sh = std::max(0.f, screen.y);
    const auto clamp01 = [](float f) { return std::clamp(static_cast<double>(f), 0.0, 1.0); };
    // The edges are rounded, not the size, so two viewports that meet at the same fraction of the
    // screen also meet at the same pixel, without a gap or an overlap.
    const double x0 = roundToEven(clamp01(rect.x) * sw);
    const double x1 = roundToEven(clamp01(rect.x + rect.width) * sw);
    const double y0 = roundToEven(clamp01(rect.y) * sh);
    const double y1 = roundToEven(clamp01(rect.y + rect.height) * sh);
    v.left = x0;
    v.bottom = y0;
    v.width = std::max(0.0, x1 - x0);
    v.height = std::max(0.0, y1 - y0);
    v.screenHeight = sh;
    // Flipping y swaps the edges: on a 720 pixel high screen, a viewport from 0 to 360 above the
    // bottom covers rows 360 to 720.
    v.bounds = {static_cast<int>(x0), static_cast<int>(sh - y1), static_cast<int>(x1),
                static_cast<int>(sh - y0)};
    const Vec3 pos = transform().position();
    v.centerX = pos.x;
    v.centerY = pos.y;
    v.centerZ = pos.z;
    // A 720 pixel high viewport with orthographicSize 5 gives 72 pixels per unit. A size or height
    // of zero gives 0 instead of a division by zero.
    v.pixelsPerUnit = orthographicSize > 0 && v.height > 0 ? v.height / (2.0 * orthographicSize) : 0;
    return v;
}

Vec2 Camera::View::toPixels(double x, double y) const {
    const double px = left + width * 0.5 + (x - centerX) * pixelsPerUnit;
    const double py = bottom + height * 0.5 + (y - centerY) * pixelsPerUnit;
    return {static_cast<float>(px), static_cast<float>(screenHeight - py)};
}

Rect Camera::View::toPixels(double cx, double cy, double sx, double sy) const {
    const double leftEdge = left + width * 0.5 + (cx - sx * 0.5 - centerX) * pixelsPerUnit;
    // World y points up, so the top edge is the centre plus half the height. Negative sizes stay
    // negative in the result, which then starts at the opposite edge.
    const double topEdge = screenHeight - (bottom + height * 0.5 + (cy + sy * 0.5 - centerY) * pixelsPerUnit);
    return {static_cast<float>(leftEdge), static_cast<float>(topEdge), static_cast<float>(sx * pixelsPerUnit),
            static_cast<float>(sy * pixelsPerUnit)};
}

float Camera::aspect() const {
    const View v = view();
    return v.width > 0 && v.height > 0 ? static_cast<float>(v.width / v.height) : 1.f;
}

Rect Camera::pixelRect() const {
    const View v = view();
    return {static_cast<float>(v.left), static_cast<float>(v.bottom), static_cast<float>(v.width),
            static_cast<float>(v.height)};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
    const View v = view();
    const double x = v.left + v.width * 0.5 + (world.x - v.centerX) * v.pixelsPerUnit;
    const double y = v.bottom + v.height * 0.5 + (world.y - v.centerY) * v.pixelsPerUnit;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(world.z - v.centerZ)};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
    const View v = view();
    // With no scale there is nothing to invert; the camera's own centre is the answer for every x
    // and y.
    if (v.pixelsPerUnit <= 0) {
        return {static_cast<float>(v.centerX), static_cast<float>(v.centerY),
                static_cast<float>(v.centerZ + screen.z)};
    }
    const double x = v.centerX + (screen.x - v.left - v.width * 0.5) / v.pixelsPerUnit;
    const double y = v.centerY + (screen.y - v.bottom - v.height * 0.5) / v.pixelsPerUnit;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(v.centerZ + screen.z)};
}

bool Camera::viewportContains(Vec2 screenPixels) const {
    const View v = view();
    if (v.width <= 0 || v.height <= 0) {
        return false;
    }
    const double x = screenPixels.x, y = screenPixels.y;
    return x >= v.left && x <= v.left + v.width && y >= v.bottom && y <= v.bottom + v.height;
}

Ray Camera::screenPointToRay(Vec2 screenPixels) const {
    // Screen z 0 puts the origin on the camera's plane, so a ray cast from it misses boxes that
    // lie behind that plane or reach across it.
    const Vec3 origin = screenToWorldPoint({screenPixels.x, screenPixels.y, 0});
    if (!viewportContains(screenPixels)) {
        return {origin, Vec3{0, 0, 0}};
    }
    return {origin, Vec3{0, 0, 1}};
}

Rect Camera::worldRect() const {
    const View v = view();
    const double halfH = orthographicSize;
    // For a 1280 by 720 viewport and orthographicSize 5, halfW is about 8.89. Without a height the
    // area falls back to a square.
    const double halfW = v.height > 0 ? halfH * v.width / v.height : halfH;
    return {static_cast<float>(v.centerX - halfW), static_cast<float>(v.centerY - halfH),
            static_cast<float>(2 * halfW), static_cast<float>(2 * halfH)};
}

void Camera::awake() {
    if (auto* rs = runtime().findSystem<RenderSystem>()) {
        rs->add(*this);
    }
}

} // namespace sk
