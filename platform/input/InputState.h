#pragma once
// What the game reads of the device each frame: acceleration, the primary pointer, touches and keys.
// Sources write it once per frame (step 1 of the frame); components only read it.

#include "platform/core/Math.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sk {

enum class Key : uint8_t { Escape, P, G, Left, Right, Up, Down, W, A, S, D, Space, Enter, F1, Count };

/// Key name as scripts write it ("Escape", "P", ...); Key::Count when unknown.
Key keyFromName(std::string_view name);

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended };

struct Touch {
    int fingerId = 0;
    Vec2 position; ///< pixels, origin bottom-left as the engine's screen space
    TouchPhase phase = TouchPhase::Began;
    bool operator==(const Touch&) const = default;
};

/// Everything a frame reads of the input, as plain values: what a replay stores for each frame and
/// puts back when it plays the frame again.
struct InputFrame {
    static constexpr size_t kMaxTouches = 4;
    enum KeyBits : uint8_t { kHeld = 1, kDown = 2, kUp = 4 };
    Vec3 acceleration{0, -1, 0};
    Vec2 pointerPosition;
    bool pointerHeld = false, pointerPressed = false, pointerReleased = false;
    std::array<uint8_t, static_cast<size_t>(Key::Count)> keys{}; ///< KeyBits per key
    uint8_t touchCount = 0;
    std::array<Touch, kMaxTouches> touches{};
    bool operator==(const InputFrame&) const = default;
};

class InputState {
public:
    /// The step the acceleration is rounded to (in g), and its range: every value a frame reads is a
    /// whole number of steps, so it is exact in a replay and the same on every build.
    static constexpr float kAccelerationSteps = 4096;
    static constexpr float kMaxAcceleration = 64;
    /// Pointer and touch positions are whole pixels within this distance of the screen's origin.
    static constexpr float kMaxPixel = 65536;

    /// Device acceleration in units of standard gravity: upright portrait reads (0, -1, 0).
    Vec3 acceleration{0, -1, 0};

    /// Primary pointer (first touch or the left mouse button), in pixels with the origin bottom-left.
    Vec2 pointerPosition;
    bool pointerHeld() const { return m_pointerHeld && !m_taken; }
    bool pointerPressed() const { return m_pointerPressed && !m_taken; }
    bool pointerReleased() const { return m_pointerReleased && !m_taken; }

    const std::vector<Touch>& touches() const { return m_taken ? kNoTouches : m_touches; }

    bool keyDown(Key k) const { return m_keys[index(k)].down && !m_taken; }
    bool keyUp(Key k) const { return m_keys[index(k)].up && !m_taken; }
    bool keyHeld(Key k) const { return m_keys[index(k)].held && !m_taken; }

    /// An overlay drawn over the game took this frame's pointer, touches and keys: until the next frame
    /// they read as untouched, so nothing behind the overlay reacts. (The overlay reads them first.)
    void takeAll() { m_taken = true; }

    // Source side -------------------------------------------------------------------------------
    /// Clears the per-frame edges (pressed/released, down/up) before a source writes the new frame.
    void beginFrame();
    void setPointer(bool held, Vec2 position);
    void setKey(Key k, bool held);
    /// Rounds what the source wrote to the values a replay can hold: the acceleration to whole steps of
    /// 1/4096 g (at most 64 g either way, NaN as 0), pointer and touches to whole pixels. The runtime calls
    /// it after every sample, so no source can hand the game a value that another build would not see.
    void quantize();

    /// The frame's input as plain values (the overlay's takeAll does not count: it is the frame's own).
    InputFrame capture() const;
    /// Puts a captured frame back, as a source writes a frame.
    void restore(const InputFrame& frame);

private:
    struct KeyState {
        bool held = false, down = false, up = false;
    };
    static size_t index(Key k) { return static_cast<size_t>(k); }
    std::array<KeyState, static_cast<size_t>(Key::Count)> m_keys{};
    static inline const std::vector<Touch> kNoTouches{};
    std::vector<Touch> m_touches;
    bool m_pointerHeld = false, m_pointerPressed = false, m_pointerReleased = false;
    bool m_taken = false;
};

/// Anything that feeds the input state once per frame: a script, the desktop, the browser.
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Writes the state for the frame about to run. screen is the screen size in pixels.
    virtual void sample(InputState& state, int64_t frame, double time, Vec2 screen) = 0;
    /// True once the source asks the app to quit (a script's "quit" line).
    virtual bool wantsQuit() const { return false; }
};

} // namespace sk
