/*
 * Turns reported held states of the pointer and keys into per-frame press and release edges, and
 * presents the pointer as a touch. beginFrame() must run before a frame's events are set, since it
 * clears the edges of the frame before.
 */
#include "platform/input/InputState.h"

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
    // Key::Count marks an unknown name, so check for it before using the result as a key. Names
    // match by exact case.
    return Key::Count;
}

void InputState::beginFrame() {
    m_taken = false;
    m_pointerPressed = false;
    m_pointerReleased = false;
    for (auto& k : m_keys) {
        // Only the edges are cleared; held carries over until setKey() changes it.
        k.down = k.up = false;
    }
    // Ended touches are gone the frame after they ended.
    std::erase_if(m_touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (auto& t : m_touches) {
        t.phase = TouchPhase::Stationary;
    }
}

void InputState::setPointer(bool held, Vec2 position) {
    // Must be compared before the stored position is overwritten.
    const bool moved = !(position == pointerPosition);
    pointerPosition = position;
    if (held && !m_pointerHeld) {
        m_pointerPressed = true;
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
    // Repeated reports of a held key raise no new edge. A press and release within one frame
    // leaves both down and up set.
    if (held && !s.held) {
        s.down = true;
    } else if (!held && s.held) {
        s.up = true;
    }
    s.held = held;
}

} // namespace sk
