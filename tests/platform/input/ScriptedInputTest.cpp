/*
 * Runs small input scripts through ScriptedInput and checks the InputState they produce. A script
 * is parsed once, then sample() is called with rising frame numbers, the time and the screen size,
 * and applies the events that are due. A tap or key press lasts one frame, so its release shows up
 * at the next sample; the same InputState must therefore be passed on from frame to frame.
 */
#include "platform/input/ScriptedInput.h"
#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace sk;

TEST(ScriptedInput, TapPressesThenReleasesNextFrame) {
    // Events are placed by frame ("f2" or plain "3") or by time: "0.1s" falls due at frame 6, as 6
    // / 60 = 0.1. The tap lands at 50% of 400 and 25% of 800, so (200, 200).
    auto in = ScriptedInput::parse("# comment\nf2 tap 50% 25%\n3 tilt 0.5 -1 0\n0.1s key Escape\n");
    InputState st;
    Vec2 screen{400, 800};
    in.sample(st, 1, 1 / 60.0, screen);
    EXPECT_FALSE(st.pointerPressed());
    in.sample(st, 2, 2 / 60.0, screen);
    EXPECT_TRUE(st.pointerPressed());
    EXPECT_TRUE(st.pointerHeld());
    EXPECT_EQ(st.pointerPosition, (Vec2{200, 200}));
    in.sample(st, 3, 3 / 60.0, screen);
    EXPECT_TRUE(st.pointerReleased());
    EXPECT_FALSE(st.pointerHeld());
    EXPECT_EQ(st.acceleration, (Vec3{0.5f, -1, 0}));
    EXPECT_FALSE(st.keyDown(Key::Escape));
    in.sample(st, 6, 6 / 60.0, screen);
    EXPECT_TRUE(st.keyDown(Key::Escape));
    in.sample(st, 7, 7 / 60.0, screen);
    EXPECT_TRUE(st.keyUp(Key::Escape));
    EXPECT_FALSE(st.keyHeld(Key::Escape));
}

TEST(ScriptedInput, NamedTapsGoWhereTheLocatorFindsTheirObject) {
    auto in = ScriptedInput::parse("1 tap @acceptBtn\n3 tap @missing\n5 down @acceptBtn\n");
    std::vector<std::string> asked;
    in.setLocator([&](std::string_view name) -> std::optional<Vec2> {
        asked.emplace_back(name);
        return name == "acceptBtn" ? std::optional<Vec2>(Vec2{120, 340}) : std::nullopt;
    });
    InputState st;
    in.sample(st, 1, 0, {400, 800});
    EXPECT_TRUE(st.pointerPressed());
    EXPECT_EQ(st.pointerPosition, (Vec2{120, 340}));
    in.sample(st, 2, 0, {400, 800});
    EXPECT_TRUE(st.pointerReleased());
    in.sample(st, 3, 0, {400, 800}); // found nowhere: nothing is pressed
    EXPECT_FALSE(st.pointerPressed());
    EXPECT_FALSE(st.pointerHeld());
    in.sample(st, 5, 0, {400, 800});
    EXPECT_TRUE(st.pointerHeld());
    in.sample(st, 6, 0, {400, 800}); // a press by "down" is held until an "up"
    EXPECT_TRUE(st.pointerHeld());
    // The locator is asked once per named press, when its frame is sampled; releasing or holding
    // does not ask again.
    EXPECT_EQ(asked, (std::vector<std::string>{"acceptBtn", "missing", "acceptBtn"}));

    // With no locator set, a named tap acts like one whose object was not found.
    auto unlocated = ScriptedInput::parse("1 tap @acceptBtn");
    InputState none;
    unlocated.sample(none, 1, 0, {400, 800});
    EXPECT_FALSE(none.pointerPressed());
}

TEST(ScriptedInput, MalformedLinesNameTheLine) {
    for (const char* bad : {"f1 tilt 1 2", "x tap 1 1", "5 key Nope", "5 jump", "5 tap @",
                            "5 move @acceptBtn", "5 tap acceptBtn"}) {
        try {
            // A valid first line puts the bad one second, which shows that lines are counted from
            // 1.
            ScriptedInput::parse(std::string("1 quit\n") + bad);
            FAIL() << bad;
        } catch (const ConfigurationError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

TEST(ScriptedInput, QuitIsReported) {
    auto in = ScriptedInput::parse("4 quit");
    InputState st;
    in.sample(st, 3, 0, {1, 1});
    EXPECT_FALSE(in.wantsQuit());
    in.sample(st, 4, 0, {1, 1});
    EXPECT_TRUE(in.wantsQuit());
}
