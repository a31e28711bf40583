#pragma once
// An input source for tests that taps the pointer at a point for one frame when asked, and keeps it
// released otherwise.

#include "platform/core/Math.h"
#include "platform/input/InputState.h"

#include <optional>

namespace sktest {

class TapSource : public sk::InputSource {
public:
    /// The next frame presses here; the frame after releases.
    std::optional<sk::Vec2> tapAt;

    void sample(sk::InputState& state, int64_t, double, sk::Vec2) override {
        state.beginFrame();
        state.setPointer(tapAt.has_value(), tapAt.value_or(state.pointerPosition));
        tapAt.reset();
    }
};

/// The centre of a rectangle.
inline sk::Vec2 centre(sk::Rect r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

} // namespace sktest
