#pragma once
// The widget package's engine system: dispatches widget-button taps (at the input stage, topmost button
// first), draws every active widget over the world after the cameras (render stage), and hosts the
// immediate-mode GUI (gui()) that components use from onGUI().

#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"
#include "platform/ui/Gui.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiWidget.h"

namespace sk {

class RenderSystem;

class UiSystem : public System {
public:
    explicit UiSystem(Runtime& rt);

    Gui& gui() { return m_gui; }
    Resources& resources() { return m_resources; }
    UiCanvas canvas() const { return {m_rt.screenSize()}; }
    /// True when this frame's pointer press or release landed on an active widget button, which took
    /// it: whatever lies behind the widget (the world, its colliders) should not react to it as well.
    bool pointerOnButton() const { return m_pointerOnButton; }

    void onStage(FrameStage stage) override;

    /// Draws a texture (or a plain colour when null) into the framebuffer, rectangle in top-left pixels,
    /// with the part [0, fill] of the image in the fill direction.
    void drawImage(Rect px, const Texture* tex, Color tint, float fill = 1,
                   FillDirection dir = FillDirection::Horizontal);
    /// Draws text in a rectangle with an alignment; pixelSize is the line height.
    void drawText(Rect px, std::string_view text, int pixelSize, Color color, TextAnchor anchor, bool bold);

private:
    void dispatchButtons();
    void pressPunch(UiButton& b);
    void drawWidgets();
    /// Points the rasterizer at this frame's framebuffer; false when nothing is drawn.
    bool prepare();

    Runtime& m_rt;
    Gui m_gui;
    Resources m_resources;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    /// The runtime's widgets (each with its sprite or label, found once), as of m_widgetsVersion.
    struct WidgetEntry {
        UiWidget* widget;
        UiSprite* sprite;
        UiLabel* label;
    };
    std::vector<WidgetEntry> m_widgets;
    uint64_t m_widgetsVersion = 0;
    std::vector<WidgetEntry> m_drawList;
    bool m_pointerOnButton = false;
};

} // namespace sk
