#include "scenes/ScreenBands.h"

#include "platform/render/TextMesh.h"
#include "platform/scene/Runtime.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {

/// Shade texels from the play view's edge to the screen's edge. Few enough that a shade across a phone's
/// width keeps its sampled rows between frames (the rasteriser's row cache), so drawing it is a blend.
constexpr int kShadeSteps = 128;
/// Darkness at the screen's edge.
constexpr float kShadeMaxAlpha = 0.85f;
const Color kShadeColor = Color::rgb8(6, 9, 16);

Rect pixelsToWorld(const Camera::View& v, Rect px) {
    const double x = v.centerX + (px.x - v.left - v.width * 0.5) / v.pixelsPerUnit;
    const double y = v.centerY + (px.y - v.bottom - v.height * 0.5) / v.pixelsPerUnit;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(px.width / v.pixelsPerUnit),
            static_cast<float>(px.height / v.pixelsPerUnit)};
}

bool hasArea(Rect r) {
    return r.width >= 1 && r.height >= 1;
}

/// The fraction of a whole number of images, so a constant shift of the texture stays small.
float fraction(double v) {
    return static_cast<float>(v - std::floor(v));
}

} // namespace

std::array<Rect, 4> ScreenBands::bandRects(Vec2 screen, Rect play) {
    const float top = play.y + play.height;
    const float right = play.x + play.width;
    std::array<Rect, 4> r{};
    r[Top] = {0, top, screen.x, std::max(0.f, screen.y - top)};
    r[Bottom] = {0, 0, screen.x, std::max(0.f, play.y)};
    r[Left] = {0, play.y, std::max(0.f, play.x), play.height};
    r[Right] = {right, play.y, std::max(0.f, screen.x - right), play.height};
    return r;
}

std::shared_ptr<Texture> ScreenBands::shadeTexture(Side side) {
    const bool vertical = side == Top || side == Bottom;
    // Nearest sampling: a filtered edge texel would blend with the opposite edge, as the image repeats.
    auto tex = std::make_shared<Texture>(vertical ? 1 : kShadeSteps, vertical ? kShadeSteps : 1,
                                         FilterMode::Nearest);
    tex->name = "bandShade";
    for (int i = 0; i < kShadeSteps; ++i) {
        // i counts texels from the play view's edge; the shade deepens faster toward the screen's edge.
        const float t = (static_cast<float>(i) + 0.5f) / kShadeSteps;
        Color c = kShadeColor;
        c.a = kShadeMaxAlpha * std::pow(t, 1.4f);
        const int far = kShadeSteps - 1 - i;
        switch (side) {
        case Top:
            tex->setPixel(0, far, c);
            break; // row 0 is the top row
        case Bottom:
            tex->setPixel(0, i, c);
            break;
        case Left:
            tex->setPixel(far, 0, c);
            break;
        case Right:
            tex->setPixel(i, 0, c);
            break;
        }
    }
    return tex;
}

void ScreenBands::putOnLayer(SceneObject& root, int layer) {
    for (const auto& c : root.components()) {
        if (auto* r = dynamic_cast<Renderer*>(c.get())) {
            r->layer = layer;
        } else if (auto* t = dynamic_cast<TextMesh*>(c.get())) {
            t->layer = layer;
        }
    }
    for (SceneObject* child : root.children()) {
        putOnLayer(*child, layer);
    }
}

void ScreenBands::awake() {
    m_topRest.clear();
    for (const ObjectRef& item : topItems) {
        m_topRest.push_back(item->transform().localPosition);
    }
}

void ScreenBands::lateUpdate() {
    const Camera::View v = playCamera->view();
    const Vec2 screen = runtime().screenSize();
    const bool empty = v.empty();
    const Rect play{static_cast<float>(v.left), static_cast<float>(v.bottom), static_cast<float>(v.width),
                    static_cast<float>(v.height)};
    const std::array<Rect, 4> bands = bandRects(screen, play);
    for (int side = Top; side <= Right; ++side) {
        // An unset entry means the scene draws nothing on that side.
        Camera* cam = bandCameras[static_cast<size_t>(side)].tryGet();
        Renderer* shade = shades[static_cast<size_t>(side)].tryGet();
        const bool on = cam && !empty && hasArea(bands[static_cast<size_t>(side)]);
        if (cam) {
            cam->setEnabled(on);
        }
        if (shade) {
            shade->setEnabled(on);
        }
        if (!on) {
            continue;
        }
        placeCamera(*cam, v, bands[static_cast<size_t>(side)]);
        if (shade) {
            const Rect w = pixelsToWorld(v, bands[static_cast<size_t>(side)]);
            Transform& t = shade->transform();
            t.setPosition({w.x + w.width * 0.5f, w.y + w.height * 0.5f, t.position().z});
            t.localScale = {w.width, w.height, 1};
        }
    }
    const bool anyBand = std::any_of(bandCameras.begin(), bandCameras.end(),
                                     [](const Ref<Camera>& c) { return c && c->enabled(); });
    if (anyBand) {
        const Rect screenWorld = pixelsToWorld(v, {0, 0, screen.x, screen.y});
        for (const Ground& g : ground) {
            placeGround(g, screenWorld);
        }
    }
    const bool topOn = bandCameras[Top] && bandCameras[Top]->enabled();
    const float playTop = static_cast<float>(v.centerY + (empty ? 0 : v.height * 0.5 / v.pixelsPerUnit));
    placeTopItems(playTop, topOn ? static_cast<float>(bands[Top].height / v.pixelsPerUnit) : 0.f);
}

void ScreenBands::placeCamera(Camera& band, const Camera::View& v, Rect px) const {
    const Vec2 screen = runtime().screenSize();
    band.rect = {px.x / screen.x, px.y / screen.y, px.width / screen.x, px.height / screen.y};
    // The main camera's pixels per unit, and the world point under the band's centre where the main
    // camera's mapping puts it: one projection across the whole screen.
    band.orthographicSize = static_cast<float>(px.height / (2.0 * v.pixelsPerUnit));
    const double cx = v.centerX + (px.x + px.width * 0.5 - v.left - v.width * 0.5) / v.pixelsPerUnit;
    const double cy = v.centerY + (px.y + px.height * 0.5 - v.bottom - v.height * 0.5) / v.pixelsPerUnit;
    band.transform().setPosition(
        {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(v.centerZ)});
}

void ScreenBands::placeGround(const Ground& g, Rect world) {
    Renderer& copy = g.copy.get();
    const Renderer& source = g.source.get();
    const std::shared_ptr<Material> from = source.sharedMaterial();
    copy.setEnabled(source.isActiveAndEnabled() && from != nullptr);
    if (!from) {
        return;
    }
    const Vec3 sp = source.transform().position();
    const Vec3 ss = source.transform().lossyScale();
    if (ss.x == 0 || ss.y == 0) {
        copy.setEnabled(false);
        return;
    }
    // Margins of a unit keep the screen's edge pixels covered whatever the rounding.
    const double sx0 = sp.x - ss.x * 0.5, sy0 = sp.y - ss.y * 0.5;
    const double x0 = g.extendX ? world.x - 1.0 : sx0;
    const double y0 = g.extendY ? world.y - 1.0 : sy0;
    const double w = g.extendX ? world.width + 2.0 : ss.x;
    const double h = g.extendY ? world.height + 2.0 : ss.y;
    copy.transform().setPosition({static_cast<float>(x0 + w * 0.5), static_cast<float>(y0 + h * 0.5), sp.z});
    copy.transform().localScale = {static_cast<float>(w), static_cast<float>(h), 1};

    // The source's images per world unit, and its texture coordinate at the copy's bottom-left corner:
    // both quads then sample the same texel at the same world point.
    const Vec2 offset = from->textureOffset(Material::kMainTex);
    const Vec2 scale = from->textureScale(Material::kMainTex);
    const double du = scale.x / ss.x, dv = scale.y / ss.y;
    Material& to = *copy.material();
    if (to.mainTexture() != from->mainTexture()) {
        to.setMainTexture(from->mainTexture());
    }
    to.color = from->color;
    to.setTextureScale(Material::kMainTex, {static_cast<float>(du * w), static_cast<float>(dv * h)});
    to.setTextureOffset(Material::kMainTex,
                        {offset.x + fraction((x0 - sx0) * du), offset.y + fraction((y0 - sy0) * dv)});
}

void ScreenBands::placeTopItems(float bandBottom, float bandHeight) {
    m_topInBand = !topItems.empty() && bandHeight >= topItemsHeight + 2 * topItemsMargin;
    const float shift = m_topInBand ? bandBottom + bandHeight * 0.5f - topItemsRestY : 0.f;
    for (size_t i = 0; i < topItems.size() && i < m_topRest.size(); ++i) {
        SceneObject& item = topItems[i].get();
        const float parentScale = item.parent() ? item.parent()->transform().lossyScale().y : 1.f;
        Vec3 p = m_topRest[i];
        p.y += parentScale != 0 ? shift / parentScale : 0.f;
        item.transform().localPosition = p;
    }
}

} // namespace sk
