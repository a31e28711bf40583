#include "platform/physics/WorldTap.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sk;

namespace {

// Frames of pointer input, one letter per frame: 'a' / 'b' held over button A / B, '.' held over
// nothing, 'A' / 'B' / '_' released there, ' ' nothing held; 'x' / 'y' held / released over A in a frame
// whose input an overlay took. "aA" is a press on A released on A.
std::vector<std::string> tapsOf(const std::string& frames) {
    Runtime rt{{.echoLog = false}};
    PhysicsSystem& physics = rt.addSystem<PhysicsSystem>(rt);
    for (const auto& [name, x] : {std::pair{"A", -5.f}, std::pair{"B", 5.f}}) {
        SceneObject& o = rt.createObject(name);
        o.transform().localPosition = {x, 0, 0};
        o.addComponent<BoxCollider>([](BoxCollider& c) { c.size = {4, 4, 4}; });
    }
    WorldTap tap;
    InputState in;
    std::vector<std::string> taps;
    for (const char f : frames) {
        in.beginFrame();
        const std::string overA = "aAxy";
        const float x = overA.find(f) != std::string::npos ? -5.f : (f == 'b' || f == 'B') ? 5.f : 0.f;
        in.setPointer(std::string("ab.x").find(f) != std::string::npos, {x, 0});
        if (f == 'x' || f == 'y') {
            in.takeAll();
        }
        const auto underPointer = [&](RaycastHit& h) {
            return physics.raycast({{in.pointerPosition.x, in.pointerPosition.y, -10}, {0, 0, 1}}, h);
        };
        RaycastHit hit;
        if (tap.step(in, underPointer, hit)) {
            taps.push_back(hit.object->name());
        }
    }
    return taps;
}

using Taps = std::vector<std::string>;

TEST(WorldTap, AnObjectIsTappedOnlyWhenPressedAndReleasedOverIt) {
    const struct {
        const char* frames;
        Taps taps;
    } cases[] = {
        {"aaaA", {"A"}},       {"..aA", {}}, // a swipe that ends on A
        {"aa._", {}},                        // pressed on A, let go beside it
        {"bbaA", {}},                        // from B to A
        {"aa.aA", {"A"}},                    // out and back
        {"aA bB", {"A", "B"}},               // two taps
        {"aayxA", {}}, // the release and the next press went to an overlay: this release is not A's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(tapsOf(c.frames), c.taps);
    }
}

} // namespace
