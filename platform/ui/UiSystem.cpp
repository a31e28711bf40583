#include "platform/ui/UiSystem.h"

#include "platform/render/RenderSystem.h"
#include "platform/tween/TweenSystem.h"

#include <algorithm>

namespace sk {

UiSystem::UiSystem(Runtime& rt) : m_rt(rt), m_gui(rt, *this) {
    m_drawList.reserve(256);
}

void UiSystem::onStage(FrameStage stage) {
    switch (stage) {
    case FrameStage::Input:
        // While a full-screen ad is up the game is paused and its buttons are covered.
        if (!m_rt.paused()) {
            dispatchButtons();
        }
        break;
    case FrameStage::Render:
        // Runs after the RenderSystem (added earlier): widgets go over the world, the GUI pass over both.
        m_raster.nextFrame();
        drawWidgets();
        m_gui.beginFrame();
        break;
    default:
        break;
    }
}

void UiSystem::pressPunch(UiButton& b) {
    TweenSystem* tweens = m_rt.findSystem<TweenSystem>();
    if (!tweens) {
        return;
    }
    // A short squash that springs back to the button's own scale. A punch still running is replaced from
    // the resting scale, so quick taps never leave the button bigger or smaller than it was.
    Transform& t = b.transform();
    if (b.m_punch != 0 && tweens->isActive(b.m_punch)) {
        tweens->stop(b.m_punch);
        t.localScale = b.m_restScale;
    } else {
        b.m_restScale = t.localScale;
    }
    TweenParams p;
    p.time = 0.25f;
    b.m_punch = tweens->punchScale(b.object(), {-0.12f, -0.12f, 0}, p);
}

void UiSystem::dispatchButtons() {
    m_pointerOnButton = false;
    const InputState& in = m_rt.input();
    if (!in.pointerPressed() && !in.pointerReleased()) {
        return;
    }
    const UiCanvas c = canvas();
    const Vec2 p = c.pointerToTopLeft(in.pointerPosition);
    // Topmost first: higher depth, then the later created, takes the tap.
    std::vector<UiButton*> buttons;
    const auto& all = m_rt.components();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (auto* b = dynamic_cast<UiButton*>(*it); b && b->isActiveAndEnabled()) {
            buttons.push_back(b);
        }
    }
    auto depthOf = [](UiButton* b) {
        auto* w = b->object().getComponent<UiWidget>();
        return w ? w->depth : 0;
    };
    std::stable_sort(buttons.begin(), buttons.end(),
                     [&](UiButton* a, UiButton* b) { return depthOf(a) > depthOf(b); });
    for (UiButton* b : buttons) {
        if (!b->pixelRect(c).contains(p)) {
            continue;
        }
        m_pointerOnButton = true;
        if (in.pointerPressed()) {
            b->m_armed = true;
            if (b->pressFeedback) {
                pressPunch(*b);
            }
        } else if (b->m_armed) {
            b->m_armed = false;
            ++b->m_clicks;
            if (SceneObject* t = b->target.tryGet()) {
                if (t->sendMessage(b->method) == 0) {
                    m_rt.log().write("button on '" + b->object().name() + "': no component of '" + t->name() +
                                     "' declares \"" + b->method + "\"");
                }
            } else {
                m_rt.log().write("button on '" + b->object().name() + "' has no target object");
            }
        }
        break;
    }
    if (in.pointerReleased()) {
        for (UiButton* b : buttons) {
            b->m_armed = false;
        }
    }
}

bool UiSystem::prepare() {
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (!m_render || !m_render->drawingEnabled()) {
        return false;
    }
    if (m_raster.target() != &m_render->drawTarget()) {
        m_raster.setTarget(&m_render->drawTarget());
    }
    m_raster.setFonts(&m_render->fonts());
    return true;
}

void UiSystem::drawImage(Rect px, const Texture* tex, Color tint, float fill, FillDirection dir) {
    fill = clampf(fill, 0.f, 1.f);
    if (fill <= 0.f || !prepare()) {
        return;
    }
    ImageDraw d;
    d.dest = px;
    d.texture = tex;
    d.tint = tint;
    if (dir == FillDirection::Horizontal) {
        d.dest.width = px.width * fill;
        d.uv = {0, 0, fill, 1};
    } else {
        d.dest.height = px.height * fill; // filled from the bottom up
        d.dest.y = px.y + px.height - d.dest.height;
        d.uv = {0, 0, 1, fill};
    }
    m_raster.resetClip();
    m_raster.drawImage(d);
}

void UiSystem::drawText(Rect px, std::string_view text, int pixelSize, Color color, TextAnchor anchor,
                        bool bold) {
    if (text.empty() || pixelSize <= 0 || !prepare()) {
        return;
    }
    TextDraw t;
    t.text = text;
    t.position = {px.x + px.width * horizontalFraction(anchor), px.y + px.height * verticalFraction(anchor)};
    t.pixelSize = static_cast<float>(pixelSize);
    t.color = color;
    t.anchor = anchor;
    t.bold = bold;
    m_raster.resetClip();
    m_raster.drawText(t);
}

void UiSystem::drawWidgets() {
    if (!prepare()) {
        return;
    }
    // The widgets are looked for among all components only when the set of components changed.
    if (m_widgetsVersion != m_rt.componentsVersion()) {
        m_widgetsVersion = m_rt.componentsVersion();
        m_widgets.clear();
        for (Component* comp : m_rt.components()) {
            if (auto* w = dynamic_cast<UiWidget*>(comp)) {
                m_widgets.push_back({w, dynamic_cast<UiSprite*>(w), dynamic_cast<UiLabel*>(w)});
            }
        }
    }
    m_drawList.clear();
    for (const WidgetEntry& e : m_widgets) {
        if (e.widget->isActiveAndEnabled()) {
            m_drawList.push_back(e);
        }
    }
    // Increasing depth, creation order among equal depths. An insertion sort keeps that order without
    // the buffer a stable sort allocates every frame (there are a few dozen widgets at most).
    for (size_t i = 1; i < m_drawList.size(); ++i) {
        const WidgetEntry w = m_drawList[i];
        size_t j = i;
        for (; j > 0 && m_drawList[j - 1].widget->depth > w.widget->depth; --j) {
            m_drawList[j] = m_drawList[j - 1];
        }
        m_drawList[j] = w;
    }
    const UiCanvas c = canvas();
    for (const WidgetEntry& e : m_drawList) {
        const Rect r = e.widget->pixelRect(c);
        if (UiSprite* s = e.sprite) {
            drawImage(r, s->texture.get(), s->color, s->fillAmount, s->fillDirection);
        } else if (UiLabel* l = e.label) {
            const Vec3 scale = l->transform().lossyScale();
            // Sizes are positive; the frames are pinned to this rounding.
            // NOLINTNEXTLINE(bugprone-incorrect-roundings)
            drawText(r, l->text, static_cast<int>(l->fontSize * c.scale() * scale.y + 0.5f), l->color,
                     l->alignment, l->bold);
        }
    }
}

} // namespace sk
