// A scripted headless run of the real app is repeatable to the bit: the same seed, input and frame times
// give the same pixels, the same sound and the same world.

#include "app/Engine.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace sk;

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 1099511628211ULL;
    }
    return h;
}

/// Plays the first scene through consent, a start and some steering; returns a hash of what came out.
uint64_t playAndHash(uint64_t seed) {
    sktest::TestEngine e({.width = 180, .height = 320, .drawing = true, .seed = seed});
    e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
    ScriptedInput input = ScriptedInput::parse("30 tap 50% 30.5%\n150 tap 50% 47.5%\n330 tilt 0.3 -1 0\n"
                                               "420 tilt -0.3 -1 0\n520 tilt 0 -1 0\n");
    e->setInputSource(&input);
    const std::string first = app::registerScenes(*e);
    e->loadSceneNow(first);
    uint64_t h = 1469598103934665603ULL;
    for (int frame = 1; frame <= 720; ++frame) {
        e.run(1);
        if (frame % 60 == 0) {
            const Framebuffer& fb = e->system<RenderSystem>().framebuffer();
            h = fnv(h, fb.pixels(), static_cast<size_t>(fb.width()) * fb.height() * 4);
            for (SceneObject* o : e->objects()) {
                const Vec3 p = o->transform().position();
                h = fnv(h, o->name().data(), o->name().size());
                h = fnv(h, &p, sizeof p);
            }
        }
    }
    const auto& samples = e.audio->samples();
    h = fnv(h, samples.data(), samples.size() * sizeof(float));
    e->setInputSource(nullptr);
    return h;
}

} // namespace

TEST(Determinism, SameSeedAndScriptGiveTheSameRun) {
    const uint64_t a = playAndHash(11);
    const uint64_t b = playAndHash(11);
    EXPECT_EQ(a, b);
    // Traffic comes down other lanes with another seed, so the run differs.
    EXPECT_NE(a, playAndHash(12));
}
