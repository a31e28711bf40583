#pragma once
// Sizes an orthographic camera so a chosen span of world units fills the screen's height (Portrait) or
// width (Landscape), keeps nine anchor points of the visible area, and, with is_set, fits the viewport
// to a target aspect ratio with bars on two sides.

#include "platform/render/Camera.h"
#include "platform/scene/Runtime.h"

namespace sk {

enum class Constraint { Landscape = 0, Portrait = 1 };

class camSet : public Component {
    SK_COMPONENT(camSet)
public:
    Color wireColor{1, 1, 1, 1}; ///< view outline colour of the scene editor; not drawn in the app
    float UnitsSize = 1;
    Constraint constraint = Constraint::Portrait;
    Ref<Camera> camera;
    float targetaspect = 1.7777778f;
    bool is_set = false;
    bool is_Main = false;
    bool is_UIRoot = false;
    float _width = 0, _height = 0;
    Vec3 _bl, _bc, _br, _ml, _mc, _mr, _tl, _tc, _tr;

    float Width() const { return _width; }
    float Height() const { return _height; }
    Vec3 BottomLeft() const { return _bl; }
    Vec3 BottomCenter() const { return _bc; }
    Vec3 BottomRight() const { return _br; }
    Vec3 MiddleLeft() const { return _ml; }
    Vec3 MiddleCenter() const { return _mc; }
    Vec3 MiddleRight() const { return _mr; }
    Vec3 TopLeft() const { return _tl; }
    Vec3 TopCenter() const { return _tc; }
    Vec3 TopRight() const { return _tr; }

    void awake() override;
    void update() override;

    void ComputeResolution();
    void Start1();
    float set_target();
};

} // namespace sk
