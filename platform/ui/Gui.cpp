/*
 * Draws immediate-mode controls through the UiSystem and decides button presses from pointer
 * state. beginFrame has to run before the frame's controls, since it resets skin and tint and
 * records where a press began. Button then compares that point and the current pointer with its
 * rectangle, both in top-left pixels.
 */
#include "platform/ui/Gui.h"

#include "platform/scene/Runtime.h"
#include "platform/ui/UiSystem.h"

namespace sk {

namespace {
Color times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
} // namespace

void Gui::beginFrame() {
    skin = nullptr;
    color = Color::white();
    m_buttons.clear();
    const InputState& in = m_rt.input();
    if (in.pointerPressed()) {
        m_pressed = true;
        m_pressAt = m_ui.canvas().pointerToTopLeft(in.pointerPosition);
    } else if (!in.pointerHeld() && !in.pointerReleased()) {
        // Not cleared in the release frame, because Button still needs the press point then.
        m_pressed = false;
    }
}

void Gui::DrawTexture(Rect position, const std::shared_ptr<Texture>& image) {
    if (image) {
        m_ui.drawImage(position, image.get(), color);
    }
}

bool Gui::Button(Rect position, std::string_view text) {
    // Built on the first button and kept for later frames.
    if (!m_default) {
        m_default = GuiSkin::makeDefault();
    }
    const GuiSkin& s = skin ? *skin : *m_default;
    const InputState& in = m_rt.input();
    const Vec2 p = m_ui.canvas().pointerToTopLeft(in.pointerPosition);
    const bool over = position.contains(p);
    const bool pressedHere = m_pressed && position.contains(m_pressAt);
    const auto& face =
        (over && pressedHere && in.pointerHeld() && s.buttonActive) ? s.buttonActive : s.buttonNormal;
    if (face) {
        m_ui.drawImage(position, face.get(), color);
    }
    if (!text.empty()) {
        m_ui.drawText(position, text, s.fontSize, times(s.textColor, color), TextAnchor::MiddleCenter, false);
    }
    m_buttons.push_back(position);
    // The release is not consumed, so overlapping buttons both report it.
    return over && pressedHere && in.pointerReleased();
}

void Gui::Label(Rect position, std::string_view text) {
    const GuiSkin* s = skin ? skin.get() : nullptr;
    m_ui.drawText(position, text, s ? s->fontSize : 18, times(s ? s->textColor : Color::white(), color),
                  TextAnchor::MiddleCenter, false);
}

} // namespace sk
