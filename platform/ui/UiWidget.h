#pragma once
// Screen-space widgets: sprites with a fill amount and text labels, drawn over the world by UiSystem.
// A widget is centred on its object's world x, y in canvas units (UiCanvas.h) and sized by `size` times
// the object's lossy scale, so scale tweens work on widgets as on world objects. Deactivating the root
// of a widget tree hides the whole tree.

#include "platform/render/Material.h"
#include "platform/render/TextAnchor.h"
#include "platform/render/Texture.h"
#include "platform/scene/Runtime.h"
#include "platform/tween/Fadeable.h"
#include "platform/ui/UiCanvas.h"

#include <memory>
#include <string>

namespace sk {

class UiWidget : public Component, public Fadeable {
public:
    Vec2 size{100, 100}; ///< canvas units
    Color color{1, 1, 1, 1};
    int depth = 0; ///< drawn in increasing depth, then in creation order

    float fadeAlpha() const override { return color.a; }
    void setFadeAlpha(float a) override { color.a = a; }
    /// Pixel rectangle (top-left origin) on a canvas.
    Rect pixelRect(const UiCanvas& canvas) const;
};

enum class FillDirection { Horizontal, Vertical };

class UiSprite : public UiWidget {
    SK_COMPONENT(UiSprite)
public:
    std::shared_ptr<Texture> texture; ///< none: a plain rectangle of `color`
    float fillAmount = 1;             ///< 0..1, the part drawn from the left (or the bottom)
    FillDirection fillDirection = FillDirection::Horizontal;
};

class UiLabel : public UiWidget {
    SK_COMPONENT(UiLabel)
public:
    std::string text;
    float fontSize = 40; ///< canvas units of a line
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
};

/// Keeps a widget tree (a dialog, a prompt) inside the canvas's width on every screen shape: it scales
/// its object down, never up, so that content `width` units wide leaves at least `margin` units on each
/// side. The canvas is 1280 units tall, so a 9:20 phone has only 576 units of width.
class UiFitWidth : public Component {
    SK_COMPONENT(UiFitWidth)
public:
    float width = 640;
    /// The panels' margin: what the prompts and the consent dialog keep on a 9:16 screen (720 units).
    float margin = 40;

    void onEnable() override { fit(); }
    void update() override { fit(); }
    /// The scale for a canvas `canvasWidth` units wide.
    float scaleFor(float canvasWidth) const;

private:
    void fit();
};

/// A tap on the button (pointer pressed and released inside its widget rectangle) calls the named
/// method on every component of `target` that declares it. The rectangle is the UiWidget's on the same
/// object, or `size` when there is none.
class UiButton : public Component {
    SK_COMPONENT(UiButton)
public:
    ObjectRef target;
    std::string method;
    Vec2 size{100, 100};
    /// Scale punch on press, as touch buttons usually give.
    bool pressFeedback = true;

    Rect pixelRect(const UiCanvas& canvas) const;
    int clicks() const { return m_clicks; }

private:
    friend class UiSystem;
    int m_clicks = 0;
    bool m_armed = false;
    uint64_t m_punch = 0; ///< the press feedback's tween
    Vec3 m_restScale{1, 1, 1};
};

} // namespace sk
