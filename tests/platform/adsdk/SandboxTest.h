#pragma once
// What the ad SDK sandbox tests share: a runtime with the sandbox `Sdk` added and a tap source for input,
// a log of what the sandbox told the test, frame stepping, and the checks of a drawn full-screen ad.

#include "platform/core/Math.h"
#include "platform/render/Framebuffer.h"
#include "platform/scene/Runtime.h"

#include "support/TapSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace sktest {

/// The lines of `got` joined by ", "; `got` starts again empty.
inline std::string takeAll(std::vector<std::string>& got) {
    std::string s;
    for (auto& g : got) {
        s += (s.empty() ? "" : ", ") + g;
    }
    got.clear();
    return s;
}

template <class Sdk> class SandboxTest : public ::testing::Test {
protected:
    SandboxTest() : rt({.echoLog = false}), sdk(rt.addSystem<Sdk>(rt)) {
        rt.settings().useEnvironment(false);
        rt.setInputSource(&input);
    }

    void add(std::string s) { got.push_back(std::move(s)); }
    /// What was told since the last take (see takeAll).
    std::string take() { return takeAll(got); }
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            rt.step(dt);
        }
    }

    sk::Runtime rt;
    Sdk& sdk;
    TapSource input;
    std::vector<std::string> got;
};

/// A full-screen test ad covers the screen, and its close button is drawn where the sandbox takes taps
/// on it (`close` in pixels, origin bottom-left; the framebuffer's rows run from the top).
inline void expectFullScreenAdDrawn(const sk::Framebuffer& fb, const sk::Rect& close) {
    EXPECT_EQ(fb.pixel(2, fb.height() / 2), sk::Color::rgb8(22, 40, 30));
    EXPECT_EQ(
        fb.pixel(static_cast<int>(close.x) + 2, fb.height() - static_cast<int>(close.y + close.height) + 2),
        sk::Color::rgb8(235, 235, 240));
}

/// Keeps the frame as SKARVEL_SHOT_DIR/<name> when that is set, to look at it.
inline void keepShot(const sk::Framebuffer& fb, const std::string& name) {
    if (const char* out = std::getenv("SKARVEL_SHOT_DIR")) {
        fb.writePng(std::string(out) + "/" + name);
    }
}

} // namespace sktest
