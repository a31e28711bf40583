#pragma once
// An orthographic camera looking along +z from its object's position, which gives the centre of the
// view. It shows 2 * orthographicSize world units of height and that times aspect() of width, drawn
// into its viewport `rect` (normalised, origin bottom-left). Cameras draw in increasing depth; one
// that clears with DepthOnly draws over what earlier cameras left.
//
// Screen points are in pixels with the origin at the bottom-left corner of the screen, as the pointer
// reports them.

#include "platform/core/Math.h"
#include "platform/core/Ray.h"
#include "platform/render/Rasterizer.h"
#include "platform/scene/Component.h"

#include <cstdint>

namespace sk {

enum class CameraClear { SolidColor, DepthOnly };

class Camera : public Component {
    SK_COMPONENT(Camera)
    /// Half the visible height in world units.
    float orthographicSize = 5;
    /// Normalised viewport, origin bottom-left; clamped to the screen.
    Rect rect{0, 0, 1, 1};
    float depth = 0;
    Color backgroundColor = Color::black();
    CameraClear clearFlags = CameraClear::SolidColor;
    /// Layers this camera shows (bit n for layer n).
    uint32_t cullingMask = 0xFFFFFFFFu;

    /// Viewport width / height in pixels (1 for an empty viewport).
    float aspect() const;
    /// The viewport in screen pixels, origin bottom-left.
    Rect pixelRect() const;
    /// Pixels, origin bottom-left; z is the distance in front of the camera in world units.
    Vec3 worldToScreenPoint(Vec3 world) const;
    /// The inverse of worldToScreenPoint: screen z is the distance in front of the camera.
    Vec3 screenToWorldPoint(Vec3 screen) const;
    /// Whether a screen point falls inside the viewport (edges included). The bars beside or above a
    /// fitted viewport show nothing of this camera's world.
    bool viewportContains(Vec2 screenPixels) const;
    /// The ray through a screen point: origin on the camera's plane (its z), direction (0, 0, 1). A
    /// point outside the viewport gives a ray with a zero direction, which hits nothing: what lies
    /// beyond the viewport's edge is not on the screen there.
    Ray screenPointToRay(Vec2 screenPixels) const;
    /// The visible area in world units (x, y its bottom-left corner).
    Rect worldRect() const;

    /// The projection of one frame, as the render system uses it.
    struct View {
        double centerX = 0, centerY = 0, centerZ = 0;
        double pixelsPerUnit = 0;     ///< 0 when the camera shows nothing
        double left = 0, bottom = 0;  ///< viewport corner, screen pixels, origin bottom-left
        double width = 0, height = 0; ///< viewport size in pixels
        double screenHeight = 0;
        PixelBounds bounds; ///< viewport in framebuffer pixels (top-left origin)
        bool empty() const { return pixelsPerUnit <= 0 || bounds.empty(); }
        /// A world rectangle (centre, signed size) in framebuffer pixels, top-left origin.
        Rect toPixels(double cx, double cy, double sx, double sy) const;
        /// A world point in framebuffer pixels, top-left origin.
        Vec2 toPixels(double x, double y) const;
    };
    View view() const;

    void awake() override;
};

} // namespace sk
