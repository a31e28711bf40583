/*
 * Turns samples of held or not held into one frame of input with press and release edges. A source
 * calls beginFrame, then setPointer and setKey, which compare the new held value with the one kept
 * from before; quantize rounds the outcome, and capture and restore copy the frame out and back.
 * Held flags survive beginFrame, while the edges and the taken mark are cleared there.
 */
#include "platform/input/InputState.h"

#include <algorithm>
#include <cmath>

namespace sk {

Key keyFromName(std::string_view n) {
    static constexpr std::pair<std::string_view, Key> names[] = {
        {"Escape", Key::Escape}, {"Back", Key::Escape}, {"P", Key::P},   {"G", Key::G},
        {"Left", Key::Left},     {"Right", Key::Right}, {"Up", Key::Up}, {"Down", Key::Down},
        {"W", Key::W},           {"A", Key::A},         {"S", Key::S},   {"D", Key::D},
        {"Space", Key::Space},   {"Enter", Key::Enter}, {"F1", Key::F1},
    };
    for (auto& [name, key] : names) {
        if (name == n) {
            return key;
        }
    }
    return Key::Count;
}

void InputState::beginFrame() {
    m_taken = false;
    m_pointerPressed = false;
    m_pointerReleased = false;
    for (auto& k : m_keys) {
        k.down = k.up = false;
    }
    // Ended touches are gone the frame after they ended.
    std::erase_if(m_touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    // A touch that gets no further sample this frame reads as resting, not as begun or moved
    // again.
    for (auto& t : m_touches) {
        t.phase = TouchPhase::Stationary;
    }
}

void InputState::setPointer(bool held, Vec2 position) {
    // Compared before the stored position is overwritten, or nothing would ever count as moved.
    const bool moved = !(position == pointerPosition);
    pointerPosition = position;
    if (held && !m_pointerHeld) {
        m_pointerPressed = true;
        // A new press drops what is left of the last touch, even one that ended in this same
        // frame, so one touch with finger 0 remains.
        m_touches.clear();
        m_touches.push_back({0, position, TouchPhase::Began});
    } else if (!held && m_pointerHeld) {
        m_pointerReleased = true;
        for (auto& t : m_touches) {
            t.phase = TouchPhase::Ended;
            t.position = position;
        }
    } else if (held) {
        for (auto& t : m_touches) {
            t.position = position;
            t.phase = moved ? TouchPhase::Moved : TouchPhase::Stationary;
        }
    }
    m_pointerHeld = held;
}

void InputState::setKey(Key k, bool held) {
    auto& s = m_keys[index(k)];
    // Only a change makes an edge: holding a key over several samples gives one down, and a
    // release and a press in one frame leave both edges set.
    if (held && !s.held) {
        s.down = true;
    } else if (!held && s.held) {
        s.up = true;
    }
    s.held = held;
}

namespace {
// Rounds to the nearest 1/steps within the limit: 0.3 at 4096 steps is 1228.8, rounded to 1229,
// which gives about 0.30005.
float quantized(float v, float steps, float limit) {
    if (!std::isfinite(v)) {
        return std::isnan(v) ? 0.f : std::copysign(limit, v);
    }
    // + 0 turns a rounded -0 into 0, as a replay's whole numbers give it back.
    return std::nearbyint(std::clamp(v, -limit, limit) * steps) / steps + 0.f;
}
} // namespace

void InputState::quantize() {
    for (float* a : {&acceleration.x, &acceleration.y, &acceleration.z}) {
        *a = quantized(*a, kAccelerationSteps, kMaxAcceleration);
    }
    pointerPosition = {quantized(pointerPosition.x, 1, kMaxPixel),
                       quantized(pointerPosition.y, 1, kMaxPixel)};
    for (Touch& t : m_touches) {
        t.position = {quantized(t.position.x, 1, kMaxPixel), quantized(t.position.y, 1, kMaxPixel)};
    }
}

InputFrame InputState::capture() const {
    InputFrame f;
    f.acceleration = acceleration;
    f.pointerPosition = pointerPosition;
    f.pointerHeld = m_pointerHeld;
    f.pointerPressed = m_pointerPressed;
    f.pointerReleased = m_pointerReleased;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const KeyState& k = m_keys[i];
        f.keys[i] = static_cast<uint8_t>((k.held ? InputFrame::kHeld : 0) | (k.down ? InputFrame::kDown : 0) |
                                         (k.up ? InputFrame::kUp : 0));
    }
    // Touches beyond the fourth are left out, and the cap comes before the cast so that a large
    // count cannot wrap.
    f.touchCount = static_cast<uint8_t>(std::min(m_touches.size(), InputFrame::kMaxTouches));
    std::copy_n(m_touches.begin(), f.touchCount, f.touches.begin());
    return f;
}

void InputState::restore(const InputFrame& f) {
    m_taken = false;
    acceleration = f.acceleration;
    pointerPosition = f.pointerPosition;
    m_pointerHeld = f.pointerHeld;
    m_pointerPressed = f.pointerPressed;
    m_pointerReleased = f.pointerReleased;
    // Edges are copied as recorded instead of going through setKey, which would derive them from
    // the state before.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        m_keys[i] = {(f.keys[i] & InputFrame::kHeld) != 0, (f.keys[i] & InputFrame::kDown) != 0,
                     (f.keys[i] & InputFrame::kUp) != 0};
    }
    m_touches.assign(f.touches.begin(),
                     f.touches.begin() + std::min<size_t>(f.touchCount, InputFrame::kMaxTouches));
}

} // namespace sk
