/*
 * Each frame sizes the camera, derives the visible area from it and, with is_set, cuts the
 * viewport to the target ratio. ComputeResolution runs before Start1, so a UnitsSize written by
 * set_target counts from the next frame.
 */
#include "shell/camSet.h"

#include "shell/AspectRatio.h"

namespace sk {

void camSet::awake() {
    camera = object().getComponent<Camera>();
    ComputeResolution();
}

void camSet::update() {
    ComputeResolution();
    Start1();
}

void camSet::ComputeResolution() {
    Camera& cam = camera.get();
    const float aspect = cam.aspect();
    if (constraint == Constraint::Portrait) {
        cam.orthographicSize = UnitsSize * 0.5f;
    } else {
        // Makes the width come out as UnitsSize: 10 units at an aspect of 2 give size 2.5, height
        // 5 and width 10.
        cam.orthographicSize = UnitsSize * (1.0f / aspect) * 0.5f;
    }
    _height = 2.0f * cam.orthographicSize;
    _width = _height * aspect;
    const Vec3 p = cam.transform().position();
    const float hw = _width / 2.0f, hh = _height / 2.0f;
    const float l = p.x - hw, c = p.x, r = p.x + hw;
    const float b = p.y - hh, m = p.y, t = p.y + hh;
    _bl = {l, b, 0};
    _bc = {c, b, 0};
    _br = {r, b, 0};
    _ml = {l, m, 0};
    _mc = {c, m, 0};
    _mr = {r, m, 0};
    _tl = {l, t, 0};
    _tc = {c, t, 0};
    _tr = {r, t, 0};
}

float camSet::set_target() {
    const Vec2 screen = runtime().screenSize();
    const Vec2 wh =
        AspectRatio::GetAspectRatio(static_cast<int>(screen.x), static_cast<int>(screen.y), false);
    float a = wh.x / wh.y;
    if (a > 1.77f && is_Main) {
        a = 1.777f;
    }
    if (is_UIRoot) {
        // Taken before the cap in the return: at a ratio of 2 without is_Main, UnitsSize becomes 4
        // but the target 1.777.
        UnitsSize = a + 2.0f;
        return a > 1.77f ? 1.777f : a;
    }
    return a;
}

void camSet::Start1() {
    if (!is_set) {
        return;
    }
    targetaspect = set_target();
    const Vec2 screen = runtime().screenSize();
    // Below 1 the screen is narrower than the target: 0.8 gives full width and height 0.8 at y
    // 0.1. At 1.25 the width is 0.8 at x 0.1.
    const float s = (screen.x / screen.y) / targetaspect;
    Camera& cam = camera.get();
    Rect rect = cam.rect;
    if (s < 1.0f) {
        rect.width = 1.0f;
        rect.height = s;
        rect.x = 0;
        rect.y = (1.0f - s) * 0.5f;
    } else {
        rect.width = 1.0f / s;
        rect.height = 1.0f;
        rect.x = (1.0f - 1.0f / s) * 0.5f;
        rect.y = 0;
    }
    cam.rect = rect;
}

} // namespace sk
