#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UiSystem.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace sk;

namespace {

// Receiver for UiButton calls. A button names its method as text, so SorryOk has to be listed in
// SK_NAMED_METHODS to be found; oks then tells how often it was called.
struct Target : Component {
    SK_COMPONENT(Target)
    int oks = 0;
    std::vector<Rect> pressed;
    void SorryOk() { ++oks; }
    SK_NAMED_METHODS(SK_METHOD(Target, SorryOk))
};

/// Places two GUI buttons and records which reported a press.
struct GuiUser : Component {
    SK_COMPONENT(GuiUser)
    std::vector<std::string> presses;
    void onGUI() override {
        Gui& gui = runtime().system<UiSystem>().gui();
        // Gui rectangles measure y down from the top, scripts measure it up from the bottom. On
        // the 800-pixel-high test screens this button's y 10..50 is script y 750..790, and the
        // second one's 60..100 is 700..740.
        if (gui.Button({10, 10, 100, 40}, "")) {
            presses.push_back("first");
        }
        if (gui.Button({10, 60, 100, 40}, "Back")) {
            presses.push_back("second");
        }
    }
};

/// Records, in each frame with a pointer press or release, whether a widget button took it.
struct PointerWatcher : Component {
    SK_COMPONENT(PointerWatcher)
    std::vector<std::string> seen;
    void update() override {
        const InputState& in = input();
        if (in.pointerPressed() || in.pointerReleased()) {
            // Adds at most one entry per frame, and a press hides a release in the same frame. The
            // test below gets both entries for a tap because its release comes in a later frame.
            seen.push_back(std::string(in.pointerPressed() ? "press" : "release") +
                           (runtime().system<UiSystem>().pointerOnButton() ? " taken" : " free"));
        }
    }
};

} // namespace

// Taps the second button, the space to its right, then the first button. The last tap, at script y
// 790, is 800 - 790 = 10 from the top, exactly on the first button's upper edge, so that edge has
// to count as inside.
TEST(Gui, ButtonReportsReleaseInsideOnly) {
    sktest::TestEngine e({.width = 400, .height = 800});
    GuiUser& user = e->createObject("gui").addComponent<GuiUser>();
    // Pointer origin is bottom-left: y = 800 - 80 is inside the second button (top-left y 60..100).
    ScriptedInput in = ScriptedInput::parse("2 tap 50 720\n5 tap 300 720\n8 tap 50 790\n");
    e->setInputSource(&in);
    e.run(10);
    EXPECT_EQ(user.presses, (std::vector<std::string>{"second", "first"}));
    // The list covers a single frame: after ten frames of two buttons it still holds two.
    EXPECT_EQ(e->system<UiSystem>().gui().buttonsThisFrame().size(), 2u);
    // The script is declared after the engine and so is destroyed before it; detaching it here
    // keeps the engine from holding a dangling pointer.
    e->setInputSource(nullptr);
}

TEST(Gui, ButtonFiresOnlyWhenPressAndReleaseBothFallOnIt) {
    // Screen points, origin bottom-left: (50, 770) is in the first button, (50, 720) in the second,
    // (300, 720) on neither.
    const struct {
        const char* script;
        std::vector<std::string> presses;
    } cases[] = {
        {"2 down 300 720\n3 move 50 720\n4 up 50 720\n", {}},                        // a swipe ending on it
        {"2 down 50 770\n3 move 50 720\n4 up 50 720\n", {}},                         // from one to the other
        {"2 down 50 720\n3 move 300 720\n4 move 60 722\n5 up 60 722\n", {"second"}}, // out and back
        {"2 down 50 720\n3 up 300 720\n", {}},                                       // pressed, let go beside
        {"2 down 50 770\n3 up 50 770\n6 up 50 720\n", {"first"}},                    // a stray release later
    };
    // A fresh engine for each case keeps a half-finished press or a recorded name from reaching
    // the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        sktest::TestEngine e({.width = 400, .height = 800});
        GuiUser& user = e->createObject("gui").addComponent<GuiUser>();
        ScriptedInput in = ScriptedInput::parse(c.script);
        e->setInputSource(&in);
        // Eight frames reach past the latest scripted event, the stray release at frame 6.
        e.run(8);
        EXPECT_EQ(user.presses, c.presses);
        e->setInputSource(nullptr);
    }
}

TEST(Widgets, AButtonFiresOnlyWhenPressAndReleaseBothFallOnIt) {
    // Two buttons side by side around the centre (360, 640) of a 720 x 1280 screen.
    const struct {
        const char* script;
        int left, right;
    } cases[] = {
        {"2 down 100 640\n3 move 250 640\n4 up 250 640\n", 0, 0}, // a swipe ending on the left one
        {"2 down 250 640\n3 move 470 640\n4 up 470 640\n", 0, 0}, // from the left one to the right one
        {"2 down 470 640\n3 move 700 640\n4 up 470 640\n", 0, 1}, // out and back
        {"2 tap 250 640\n5 tap 470 640\n", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        sktest::TestEngine e({.width = 720, .height = 1280});
        SceneObject& t = e->createObject("prompt");
        Target& left = t.addComponent<Target>();
        SceneObject& other = e->createObject("other");
        // The right button's receiver sits on another object, so a call sent to the wrong target
        // shows up in the wrong counter.
        Target& right = other.addComponent<Target>();
        for (auto [name, x, target] :
             {std::tuple{"leftBtn", -110.f, &t}, std::tuple{"rightBtn", 110.f, &other}}) {
            SceneObject& btn = e->createObject(name, &t);
            // With canvas units equal to pixels here, the left button spans x 150..350 (360 - 110,
            // 100 either way) and the right one 370..570. Script x 250 and 470 are their centres;
            // 100 and 700 miss both.
            btn.transform().localPosition = {x, 0, 0};
            btn.addComponent<UiSprite>([](UiSprite& s) { s.size = {200, 100}; });
            // The init-capture copies the pointer out of the structured binding, so the lambda
            // does not depend on the compiler allowing bindings to be captured directly.
            btn.addComponent<UiButton>([&, target = target](UiButton& b) {
                b.target = *target;
                b.method = "SorryOk";
            });
        }
        ScriptedInput in = ScriptedInput::parse(c.script);
        e->setInputSource(&in);
        e.run(8);
        EXPECT_EQ(left.oks, c.left);
        EXPECT_EQ(right.oks, c.right);
        e->setInputSource(nullptr);
    }
}

TEST(Widgets, ButtonCallsBoundMethodOnTarget) {
    sktest::TestEngine e({.width = 720, .height = 1280});
    SceneObject& t = e->createObject("prompt");
    Target& target = t.addComponent<Target>();
    SceneObject& btn = e->createObject("okBtn", &t);
    // Puts the centre at screen y 640 - 200 = 440, so the 200 x 100 sprite covers x 260..460 and y
    // 390..490. Only the tap at (360, 450) falls in it; (360, 300) is below and (600, 450) to the
    // right.
    btn.transform().localPosition = {0, -200, 0}; // canvas units: 200 below the centre
    btn.addComponent<UiSprite>([](UiSprite& s) { s.size = {200, 100}; });
    btn.addComponent<UiButton>([&](UiButton& b) {
        b.target = t;
        b.method = "SorryOk";
    });
    // Centre of the screen is (360, 640); the button spans y 540..640 from the bottom at scale 1.
    ScriptedInput in = ScriptedInput::parse("2 tap 360 450\n4 tap 360 300\n6 tap 600 450\n");
    e->setInputSource(&in);
    e.run(8);
    EXPECT_EQ(target.oks, 1);
    t.setActive(false); // hiding the tree hides the button
    // Script frames count from the engine's start, not from when the script is attached. Eight
    // frames have run already, so the tap is set for frame 10 and the four frames below reach it.
    ScriptedInput again = ScriptedInput::parse("10 tap 360 450\n");
    e->setInputSource(&again);
    e.run(4);
    EXPECT_EQ(target.oks, 1);
    e->setInputSource(nullptr);
}

TEST(Widgets, PointerOnAButtonIsMarkedForWhatLiesBehind) {
    sktest::TestEngine e({.width = 720, .height = 1280});
    SceneObject& t = e->createObject("prompt");
    Target& target = t.addComponent<Target>();
    SceneObject& btn = e->createObject("okBtn", &t);
    btn.addComponent<UiButton>([&](UiButton& b) {
        b.target = t;
        b.method = "SorryOk";
        // There is no UiSprite in this test, so the button carries its own size.
        b.size = {200, 100};
    });
    // The watcher lives outside the prompt's tree, so it goes on recording after the prompt is
    // hidden.
    PointerWatcher& watcher = e->createObject("world").addComponent<PointerWatcher>();
    // On the button, beside it, then on it again once hidden.
    ScriptedInput in = ScriptedInput::parse("2 tap 360 640\n5 tap 100 100\n");
    e->setInputSource(&in);
    e.run(8);
    t.setActive(false);
    ScriptedInput hidden = ScriptedInput::parse("10 tap 360 640\n");
    e->setInputSource(&hidden);
    e.run(4);
    e->setInputSource(nullptr);
    EXPECT_EQ(target.oks, 1);
    EXPECT_EQ(watcher.seen, (std::vector<std::string>{"press taken", "release taken", "press free",
                                                      "release free", "press free", "release free"}));
}

TEST(Widgets, MissingMethodIsLoggedNotFatal) {
    sktest::TestEngine e({.width = 720, .height = 1280});
    SceneObject& t = e->createObject("prompt");
    t.addComponent<Target>();
    e->createObject("btn").addComponent<UiButton>([&](UiButton& b) {
        b.target = t;
        b.method = "Nope";
        // Reaches 1000 units each way from the centre, past every edge of the 720 x 1280 screen,
        // so even a tap in the corner at (10, 10) lands on it.
        b.size = {2000, 2000};
    });
    ScriptedInput in = ScriptedInput::parse("2 tap 10 10\n");
    e->setInputSource(&in);
    e.run(4);
    EXPECT_TRUE(e->log().contains("declares \"Nope\""));
    e->setInputSource(nullptr);
}

TEST(Widgets, FilledSpriteCoversItsFraction) {
    sktest::TestEngine e({.width = 200, .height = 200, .drawing = true});
    e->createObject("bar").addComponent<UiSprite>([](UiSprite& s) {
        s.size = {1280, 128}; // the whole width (canvas 1280 tall, square screen)
        s.color = {1, 0, 0, 1};
        // The sprite is 1280 * 200 / 1280 = 200 pixels wide, so a quarter fills x 0..50 from the
        // left. The samples at 45 and 55 stand five pixels off that edge on either side, and row
        // 100 runs through the middle of the 20-pixel-high bar.
        s.fillAmount = 0.25f;
    });
    e.run(1);
    const Framebuffer& fb = e->system<RenderSystem>().framebuffer();
    EXPECT_EQ(fb.pixel(10, 100), (Color{1, 0, 0, 1}));
    EXPECT_EQ(fb.pixel(45, 100), (Color{1, 0, 0, 1}));
    EXPECT_NE(fb.pixel(55, 100), (Color{1, 0, 0, 1}));
    EXPECT_NE(fb.pixel(150, 100), (Color{1, 0, 0, 1}));
}

TEST(Widgets, WidgetsMadeOrDestroyedBetweenFramesShowFromTheNextFrame) {
    // The widget list is kept between frames: a widget made after the first frames, one destroyed, and
    // one whose object is switched off must all show in the next frame as they are.
    sktest::TestEngine e({.width = 200, .height = 200, .drawing = true});
    const auto bar = [&](const char* name, float y, Color c) -> SceneObject& {
        SceneObject& o = e->createObject(name);
        o.addComponent<UiSprite>([&](UiSprite& s) {
            s.size = {1280, 128};
            s.color = c;
        });
        o.transform().localPosition = {0, y, 0};
        return o;
    };
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    e.run(2);
    const auto at = [&](int y) { return e->system<RenderSystem>().frame().pixel(100, y); };
    SceneObject& first = bar("first", 0, red);
    e.run(1);
    EXPECT_EQ(at(100), red);
    SceneObject& second = bar("second", 0, blue); // later, so drawn on top
    e.run(1);
    EXPECT_EQ(at(100), blue);
    e->destroy(second.ref());
    e.run(2);
    EXPECT_EQ(at(100), red);
    first.setActive(false);
    e.run(1);
    EXPECT_NE(at(100), red);
}

TEST(Widgets, NoTapsReachButtonsWhileThePauseIsOn) {
    sktest::TestEngine e({.width = 720, .height = 1280});
    SceneObject& t = e->createObject("prompt");
    Target& target = t.addComponent<Target>();
    e->createObject("btn").addComponent<UiButton>([&](UiButton& b) {
        b.target = t;
        b.method = "SorryOk";
        b.size = {2000, 2000};
    });
    ScriptedInput in = ScriptedInput::parse("2 tap 10 10\n6 tap 10 10\n");
    e->setInputSource(&in);
    // One frame runs before the pause, so the first tap, scripted for frame 2, is still to come
    // when the pause begins.
    e.run(1);
    e->setPaused(true); // a full-screen ad covers the game
    e.run(3);
    EXPECT_EQ(target.oks, 0);
    e->setPaused(false);
    e.run(4);
    // Two taps were scripted but only one call is allowed in total, so a tap held back by the
    // pause must not be added to the later one.
    EXPECT_EQ(target.oks, 1);
    e->setInputSource(nullptr);
}

TEST(Widgets, PressFeedbackSpringsBackToTheRestingScale) {
    sktest::TestEngine e({.width = 720, .height = 1280});
    SceneObject& t = e->createObject("prompt");
    t.addComponent<Target>();
    SceneObject& btn = e->createObject("btn");
    // A resting scale other than one tells a return to the object's own scale apart from a reset
    // to {1, 1, 1}.
    btn.transform().localScale = {2, 2, 1};
    btn.addComponent<UiButton>([&](UiButton& b) {
        b.target = t;
        b.method = "SorryOk";
        b.size = {300, 300};
    });
    // Three quick taps, each pressing while the previous squash still runs.
    ScriptedInput in = ScriptedInput::parse("2 tap 360 640\n6 tap 360 640\n10 tap 360 640\n");
    e->setInputSource(&in);
    e.run(3);
    EXPECT_NE(btn.transform().localScale, (Vec3{2, 2, 1})); // squashed while pressed
    e.run(40);
    // Compared exactly: if a press took the half-squashed scale of the previous one as the resting
    // scale, the final value would drift from tap to tap.
    EXPECT_EQ(btn.transform().localScale, (Vec3{2, 2, 1}));
    e->setInputSource(nullptr);
}
