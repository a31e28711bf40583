/*
 * Turns the browser's key, mouse, touch and motion events into the one input state a game frame
 * reads. The listeners run between frames and only queue key and pointer events with push(), while
 * motion() overwrites the latest sensor reading instead of queuing it. sample() then drains the
 * queue into held states that last from frame to frame, maps the pointer from CSS to screen
 * pixels, and picks either the sensor or the keyboard's tilt as the acceleration. The listeners
 * hold a raw pointer to the object from constructor to destructor.
 */
#include "app/web/WebInput.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// clang-format off
// How far the screen is turned from the device's natural orientation, in degrees counter-clockwise.
EM_JS(double, skScreenAngle, (), {
    const o = screen.orientation;
    if (o && typeof o.angle === "number") {
        return o.angle;
    }
    return typeof window.orientation === "number" ? window.orientation : 0;
});
// clang-format on

namespace sk::app {

// Converts m/s² to multiples of standard gravity and flips every axis: a reported z of
// kStandardGravity comes out as -1.
Vec3 accelerationFromBrowser(double x, double y, double z) {
    return {static_cast<float>(-x / kStandardGravity), static_cast<float>(-y / kStandardGravity),
            static_cast<float>(-z / kStandardGravity)};
}

// Rounds the angle to the nearest quarter turn and rotates x and y by it; z is the axis of the
// turn and stays. An angle that is not finite counts as no turn.
Vec3 inScreenFrame(Vec3 device, double angleDegrees) {
    const long quarter = std::isfinite(angleDegrees) ? std::lround(angleDegrees / 90.0) : 0;
    // The remainder of a negative number is negative in C++, so it is shifted into 0 to 3: -90
    // degrees gives quarter -1, then -1 + 4 = 3, the same case as 270.
    switch (((quarter % 4) + 4) % 4) {
    case 1:
        return {-device.y, device.x, device.z};
    case 2:
        return {-device.x, -device.y, device.z};
    case 3:
        return {device.y, -device.x, device.z};
    default:
        return device;
    }
}

bool plausibleMotionReading(double x, double y, double z) {
    // Gravity alone is 9.8 m/s²; anything under a tenth of it is no reading at all.
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && x * x + y * y + z * z > 1.0;
}

namespace {

// Looks up the physical key's code, so W, A, S and D keep their places on any keyboard layout.
// Key::Count means the game has no use for the key; onKey drops it, as sample() uses the key as an
// array index.
Key keyFromCode(const char* code) {
    static constexpr std::pair<const char*, Key> codes[] = {
        {"Escape", Key::Escape},
        {"BrowserBack", Key::Escape},
        {"KeyP", Key::P},
        {"KeyG", Key::G},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"KeyW", Key::W},
        {"KeyA", Key::A},
        {"KeyS", Key::S},
        {"KeyD", Key::D},
        {"Space", Key::Space},
        {"Enter", Key::Enter},
        {"NumpadEnter", Key::Enter},
        {"F1", Key::F1},
    };
    for (const auto& [name, key] : codes) {
        if (std::strcmp(name, code) == 0) {
            return key;
        }
    }
    return Key::Count;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* input = static_cast<WebInput*>(user);
    const Key key = keyFromCode(e->code);
    if (key == Key::Count || e->ctrlKey || e->metaKey || e->altKey) {
        return EM_FALSE; // the browser's own shortcuts keep working
    }
    // An auto-repeated key down is not queued, since the key is already held, but it is still
    // claimed below so that holding an arrow does not scroll the page.
    if (!e->repeat || type == EMSCRIPTEN_EVENT_KEYUP) {
        input->push({type == EMSCRIPTEN_EVENT_KEYDOWN ? WebInput::Event::KeyDown : WebInput::Event::KeyUp, 0,
                     0, key});
    }
    return EM_TRUE; // arrows and space must not scroll the page
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* input = static_cast<WebInput*>(user);
    const auto x = static_cast<float>(e->targetX);
    const auto y = static_cast<float>(e->targetY);
    // Only the left button (0) acts as the pointer; the other buttons queue nothing.
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        if (e->button != 0) {
            return EM_FALSE;
        }
        input->push({WebInput::Event::PointerDown, x, y});
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        if (e->button != 0) {
            return EM_FALSE;
        }
        input->push({WebInput::Event::PointerUp, x, y});
    } else {
        input->push({WebInput::Event::PointerMove, x, y});
    }
    // The browser's default action is kept, so a click can still give the page the focus, without
    // which the front-end pauses the game.
    return EM_FALSE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* input = static_cast<WebInput*>(user);
    // The first finger still on the screen is the pointer; a lifted last finger releases it.
    const EmscriptenTouchPoint* first = nullptr;
    for (int i = 0; i < e->numTouches; ++i) {
        // The lowest identifier is chosen rather than the first entry, so the pointer does not
        // depend on the order of the list.
        if (!first || e->touches[i].identifier < first->identifier) {
            first = &e->touches[i];
        }
    }
    if (!first) {
        return EM_TRUE;
    }
    const auto x = static_cast<float>(first->targetX);
    const auto y = static_cast<float>(first->targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        // A second finger landing queues another PointerDown at the first finger's place; sample()
        // sees the pointer already held and only updates the position.
        input->push({WebInput::Event::PointerDown, x, y});
    } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        input->push({WebInput::Event::PointerMove, x, y});
    } else {
        // At a touch end the list still holds the lifted fingers, marked isChanged. With fingers 0
        // and 1 down, lifting 0 leaves 1 unchanged, so nothing is released and the next move
        // follows finger 1.
        bool anyLeft = false;
        for (int i = 0; i < e->numTouches; ++i) {
            anyLeft = anyLeft || !e->touches[i].isChanged;
        }
        if (!anyLeft) {
            input->push({WebInput::Event::PointerUp, x, y});
        }
    }
    return EM_TRUE; // no emulated mouse events, no scrolling or zooming of the page
}

EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void* user) {
    // The reading is stamped with the clock sample() passes to motionActive(), and the angle is
    // read at each event because the screen may have turned since the last one.
    static_cast<WebInput*>(user)->motion(e->accelerationIncludingGravityX, e->accelerationIncludingGravityY,
                                         e->accelerationIncludingGravityZ, emscripten_get_now(),
                                         skScreenAngle());
    return EM_FALSE;
}

} // namespace

WebInput::WebInput(const char* canvasSelector) : m_canvas(canvasSelector) {
    const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    // Keys are listened for on the window, so they work without the canvas having the focus.
    emscripten_set_keydown_callback(win, this, true, onKey);
    emscripten_set_keyup_callback(win, this, true, onKey);
    emscripten_set_mousedown_callback(m_canvas, this, true, onMouse);
    // Moves and releases outside the canvas still belong to a press that began on it.
    emscripten_set_mousemove_callback(m_canvas, this, true, onMouse);
    emscripten_set_mouseup_callback(win, this, true, onMouse);
    emscripten_set_touchstart_callback(m_canvas, this, true, onTouch);
    emscripten_set_touchmove_callback(m_canvas, this, true, onTouch);
    emscripten_set_touchend_callback(m_canvas, this, true, onTouch);
    emscripten_set_touchcancel_callback(m_canvas, this, true, onTouch);
    emscripten_set_devicemotion_callback(this, true, onMotion);
}

// Each listener is removed from the same target it was set on; one left behind would call into a
// destroyed object.
WebInput::~WebInput() {
    const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(win, nullptr, true, nullptr);
    emscripten_set_keyup_callback(win, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(win, nullptr, true, nullptr);
    emscripten_set_touchstart_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_touchmove_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_touchend_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(m_canvas, nullptr, true, nullptr);
    emscripten_set_devicemotion_callback(nullptr, true, nullptr);
}

// A rejected reading leaves the last good one and its time alone, so a sensor that sends only
// empty readings goes inactive by itself.
void WebInput::motion(double x, double y, double z, double nowMs, double screenAngle) {
    if (!plausibleMotionReading(x, y, z)) {
        return;
    }
    m_motion = inScreenFrame(accelerationFromBrowser(x, y, z), screenAngle);
    m_motionAtMs = nowMs;
}

bool WebInput::motionActive(double nowMs) const {
    // A reading stamped 5000 still counts at 5999 and no longer at 6000.
    return nowMs - m_motionAtMs < 1000.0;
}

void WebInput::sample(InputState& st, int64_t, double time, Vec2 screen) {
    st.beginFrame();
    // Apply queued events in order; stop at the second change of the same pointer or key, which waits
    // for the next frame.
    bool pointerChanged = false;
    std::array<bool, static_cast<size_t>(Key::Count)> keyChanged{};
    while (!m_events.empty()) {
        const Event e = m_events.front();
        if (e.kind == Event::PointerDown || e.kind == Event::PointerUp) {
            const bool held = e.kind == Event::PointerDown;
            if (held != m_pointerHeld) {
                if (pointerChanged) {
                    // The event stays at the front of the queue, and those behind it wait too,
                    // which keeps their order. Down, up and down queued within one frame take
                    // three samples, so a tap shorter than a frame is still seen as held once.
                    break;
                }
                pointerChanged = true;
                m_pointerHeld = held;
            }
            // Set only after the check above, so a press or release put off to the next frame does
            // not move the pointer early.
            m_pointerCss = {e.x, e.y};
        } else if (e.kind == Event::PointerMove) {
            m_pointerCss = {e.x, e.y};
        } else {
            const auto k = static_cast<size_t>(e.key);
            const bool held = e.kind == Event::KeyDown;
            if (held != m_keys[k]) {
                if (keyChanged[k]) {
                    break;
                }
                keyChanged[k] = true;
                m_keys[k] = held;
            }
        }
        m_events.pop_front();
    }
    for (size_t k = 0; k < m_keys.size(); ++k) {
        st.setKey(static_cast<Key>(k), m_keys[k]);
    }

    // CSS pixels from the top-left to screen pixels from the bottom-left.
    const float px = m_pointerCss.x * screen.x / std::max(m_cssWidth, 1.f);
    // With a canvas 800 CSS pixels high and a screen of 1280, a pointer 200 from the top lands at
    // 1280 - 200 * 1280 / 800 = 960.
    const float py = screen.y - m_pointerCss.y * screen.y / std::max(m_cssHeight, 1.f);
    st.setPointer(m_pointerHeld, {std::clamp(px, 0.f, screen.x), std::clamp(py, 0.f, screen.y)});

    auto held = [&](Key a, Key b) {
        return m_keys[static_cast<size_t>(a)] || m_keys[static_cast<size_t>(b)];
    };
    // Opposite keys cancel: left and right together give 0, which counts below as no direction
    // held.
    const Vec2 target{(held(Key::Right, Key::D) ? 1.f : 0.f) - (held(Key::Left, Key::A) ? 1.f : 0.f),
                      (held(Key::Up, Key::W) ? 1.f : 0.f) - (held(Key::Down, Key::S) ? 1.f : 0.f)};
    // The key tilt moves with the game's own frames, so it steers alike on every display.
    const float dt = m_lastSampleTime >= 0 ? static_cast<float>(time - m_lastSampleTime) : 1.f / 60.f;
    m_lastSampleTime = time;
    // The tilt is stepped even while the sensor steers, so it settles towards level meanwhile. A
    // gap of 0.5 s counts as 0.1 s, and a clock that went back as 0.
    const Vec3 keys = m_tilt.step(target, std::clamp(dt, 0.f, 0.1f));
    const double now = emscripten_get_now();
    // The sensor steers while it reports; held direction keys win over it, and without a sensor the
    // keyboard's tilt (level when no key is held) is the reading.
    const bool keysHeld = target.x != 0 || target.y != 0;
    st.acceleration = motionActive(now) && !keysHeld ? m_motion : keys;
}

} // namespace sk::app
