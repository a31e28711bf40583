#pragma once
// Fills the screen around the play view. Where the screen's shape is not the play view's (a phone
// taller than 9:16, a window wider than 16:9) the main camera's viewport leaves bands above and below
// it, or beside it. A band camera per band draws each of them at the main camera's scale and in line
// with it, so the picture runs on across the edge without a seam. The band cameras show two layers
// only:
//
// - kBandLayer: copies of the play view's ground quads (the road, the grass) stretched over the whole
//   screen, which take their source's texture, tint and scroll every frame, and a shade per band that
//   darkens it toward the screen's edge. The main camera does not show this layer.
// - kSharedLayer: what is drawn wherever it lies, in the play view or in a band: the in-game display.
//
// Nothing that takes part in the run is on those layers, so nothing of the run is drawn in a band and
// nothing there counts as in view: spawning, leaving the view and every rule of the run stay bound to
// the main camera's viewport, which is left as camera fitting made it.
//
// Where the top band has room for them, the top items (the score and fuel plates) move into it so they
// do not cover the road; elsewhere they stay where the scene put them.
//
// The component works in the late step, after camera fitting (a per-frame step) and after the ground's
// scroll (a late step of objects made earlier), so it must be created after the ground.

#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <array>
#include <memory>
#include <vector>

namespace sk {

class ScreenBands : public Component {
    SK_COMPONENT(ScreenBands)
public:
    static constexpr int kBandLayer = 8;
    static constexpr int kSharedLayer = 9;
    enum Side { Top = 0, Bottom = 1, Left = 2, Right = 3 };

    /// A quad on the band layer that continues `source` (a quad of the play view) over the screen.
    /// Along an axis it does not extend it keeps the source's span (the road keeps its width).
    struct Ground {
        Ref<Renderer> copy;
        Ref<Renderer> source;
        bool extendX = false;
        bool extendY = true;
    };

    Ref<Camera> playCamera;
    /// One per side, in Side order; each is switched off while its band is empty.
    std::array<Ref<Camera>, 4> bandCameras;
    std::vector<Ground> ground;
    /// One quad per side, textured with shadeTexture(side).
    std::array<Ref<Renderer>, 4> shades;

    /// Objects that move into the top band when it has room: their centre rests at topItemsRestY (world)
    /// and they need topItemsHeight world units of height, with topItemsMargin above and below.
    std::vector<ObjectRef> topItems;
    float topItemsRestY = 0;
    float topItemsHeight = 0;
    float topItemsMargin = 0.4f;

    void awake() override;
    void lateUpdate() override;

    /// The bands around a play view (pixels, origin bottom-left) on a screen: top and bottom span the
    /// screen's width, left and right the play view's height. An absent band has no area.
    static std::array<Rect, 4> bandRects(Vec2 screen, Rect play);
    /// A shade for one side: transparent where the band meets the play view, darkest at the screen's edge.
    static std::shared_ptr<Texture> shadeTexture(Side side);
    /// Sets the layer of every renderer and text mesh of an object and its descendants.
    static void putOnLayer(SceneObject& root, int layer);

    /// The top items sit in the top band (as of the last late step).
    bool topItemsInBand() const { return m_topInBand; }

private:
    void placeCamera(Camera& band, const Camera::View& play, Rect pixels) const;
    void placeGround(const Ground& g, Rect world);
    void placeTopItems(float bandBottom, float bandHeight);

    std::vector<Vec3> m_topRest;
    bool m_topInBand = false;
};

} // namespace sk
