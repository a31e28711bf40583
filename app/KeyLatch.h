#pragma once
// Keys read once per frame lose a press that goes down and up between two frames. The latch keeps
// each key that went down since the last frame, so such a press is seen held in the next frame and
// released in the one after, as a press of one frame:
//
//   on a key-down event:  latch.wentDown(code);
//   each frame:           held = latch.held(code, keyboardSaysHeldNow); ... latch.sampled();

#include <bitset>
#include <cstddef>

namespace sk::app {

class KeyLatch {
public:
    /// Codes from 0 to kCodes - 1 (SDL's scancodes); others are ignored.
    static constexpr size_t kCodes = 512;

    void wentDown(int code) {
        if (code >= 0 && static_cast<size_t>(code) < kCodes) {
            m_down.set(static_cast<size_t>(code));
        }
    }
    /// Held in this frame: held now, or went down since the last frame.
    bool held(int code, bool heldNow) const {
        return heldNow ||
               (code >= 0 && static_cast<size_t>(code) < kCodes && m_down.test(static_cast<size_t>(code)));
    }
    /// The frame has read the keys.
    void sampled() { m_down.reset(); }

private:
    std::bitset<kCodes> m_down;
};

} // namespace sk::app
