#pragma once
// The immediate-mode GUI pass: components draw in onGUI() and ask whether a button was pressed, in
// drawing order. Coordinates are pixels with the origin at the top-left of the screen. The skin and the
// tint colour go back to the default at the start of every frame's pass.

#include "platform/render/Texture.h"
#include "platform/ui/GuiSkin.h"

#include <memory>
#include <string_view>

namespace sk {

class Runtime;
class UiSystem;

class Gui {
public:
    explicit Gui(Runtime& rt, UiSystem& ui) : m_rt(rt), m_ui(ui) {}

    /// The skin buttons are drawn with; none means the built-in default.
    std::shared_ptr<GuiSkin> skin;
    /// Tint applied to everything drawn (GUI.color).
    Color color{1, 1, 1, 1};

    /// Draws the texture stretched over the rectangle, tinted by `color`.
    void DrawTexture(Rect position, const std::shared_ptr<Texture>& image);
    /// Draws a skin button with the text and reports a press: the pointer released inside it this frame,
    /// having been pressed inside it too. A swipe that only ends on the button does not press it.
    bool Button(Rect position, std::string_view text);
    /// Draws text in the rectangle, centred.
    void Label(Rect position, std::string_view text);

    /// Rectangles of the buttons placed this frame, in order (tests).
    const std::vector<Rect>& buttonsThisFrame() const { return m_buttons; }

private:
    friend class UiSystem;
    void beginFrame();

    Runtime& m_rt;
    UiSystem& m_ui;
    std::vector<Rect> m_buttons;
    std::shared_ptr<GuiSkin> m_default;
    bool m_pressed = false; ///< the pointer went down in a GUI pass and is still held or just released
    Vec2 m_pressAt;         ///< where it went down, top-left pixels
};

} // namespace sk
