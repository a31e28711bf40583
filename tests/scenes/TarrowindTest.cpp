/*
 * Plays the game scene headless with scripted pointer input and checks what a player would see and
 * be able to tap: layout on several screen sizes, menu, credits, privacy prompt, rewarded offer,
 * count-down and game over. A test schedules input for a coming frame, runs enough frames for the
 * input and any slide it starts to finish, then reads the run controller and the scene objects.
 * Tap positions are worked out when the tap is scheduled, not when it fires, so an object must
 * already be at rest where it will be hit. World objects are tapped through the main camera and
 * widgets through the canvas, which are two separate mappings to pixels.
 */
#include "TarrowindFixture.h"

#include "ads/engine/AdEngine.h"
#include "ads/prompts/AdCoVideoAdCalling.h"
#include "gameplay/FuelCarTextureChange.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/ScrollingUvs.h"
#include "gameplay/SoundController.h"
#include "platform/adsdk/AdSandbox.h"
#include "platform/audio/AudioSource.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiWidget.h"
#include "scenes/art/ArtLayout.h"
#include "shell/PrefsKeys.h"

using namespace sk;
using namespace sktest;

namespace {
// Loads the scene and runs two frames before the test body starts, so the body can read positions
// and schedule taps straight away. The screen is the base fixture's default of 450x800, and the
// pixel positions written into these tests hold for that size.
class TarrowindScene : public TarrowindFixture {
protected:
    TarrowindScene() {
        load();
        run(2);
    }
};

/// The world rectangle a renderer covers.
Rect coverOf(const SceneObject& o, Vec3 at) {
    // The rectangle is centred on the given point, not on where the object stands, so a test can
    // ask what the object would cover at a place it has yet to move to. The world scale is taken
    // as the size: a scale of 32 by 40 at (-200, 0) gives x from -216 to -184 and y from -20 to
    // 20.
    const Vec3 s = o.transform().lossyScale();
    return {at.x - s.x / 2, at.y - s.y / 2, s.x, s.y};
}
// The comparisons are strict, so rectangles that merely share an edge do not overlap.
bool overlaps(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// Allows half a unit of overshoot on each side, which absorbs rounding when world or canvas
// positions are turned into pixels. The callers pass pixels, so the slack is half a pixel.
bool inside(Rect inner, Rect outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
           inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

/// The scene on a screen of another size.
class TarrowindOnScreen : public TarrowindFixture {
public:
    // Builds a whole engine of its own for the given size, which lets one test go through several
    // screens in a loop.
    TarrowindOnScreen(int w, int h) : TarrowindFixture(false, w, h) {
        load();
        run(2);
    }
    // The base test class leaves this pure virtual. The empty body makes the class concrete, so
    // that a test can create it as an ordinary local object instead of having the framework run
    // it.
    void TestBody() override {}
    using TarrowindFixture::engine;
    using TarrowindFixture::gc;
    using TarrowindFixture::named;

    /// Screen pixels (origin bottom-left) that the object's picture covers.
    Rect screenCover(const SceneObject& o) {
        // Projects the lower left and upper right corners and takes the difference as the size.
        // The depth is fixed at 0, whatever the object's own z is.
        const Rect w = coverOf(o, o.transform().position());
        const Vec3 a = gc().MainCam->worldToScreenPoint({w.x, w.y, 0});
        const Vec3 b = gc().MainCam->worldToScreenPoint({w.x + w.width, w.y + w.height, 0});
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    /// Screen pixels (origin bottom-left) of a widget.
    Rect widgetCover(const SceneObject& o) {
        // The canvas gives a rectangle measured from the top, while the camera's pixels count from
        // the bottom, so y is flipped here to make both kinds of cover comparable. On a screen 800
        // high, a widget 50 high that starts 10 below the top gets y = 800 - 10 - 50 = 740.
        const UiCanvas canvas{engine->screenSize()};
        const Vec3 p = o.transform().position();
        const Rect r = canvas.toPixels({p.x, p.y}, o.requireComponent<UiSprite>().size);
        return {r.x, canvas.screen.y - r.y - r.height, r.width, r.height};
    }
};
} // namespace

// Checks the camera's fit first, then the world controls, then the canvas widgets, because the
// widgets are compared with the control rectangles collected on the way.
TEST(TarrowindScreens, EveryScreenShowsEveryLaneAndTheMenuWhereTapsFindIt) {
    struct Screen {
        int w, h;
        bool barsAbove, barsBeside;
    };
    // The picture keeps an aspect between 9:16 and 16:9, and bars fill the rest. 450x975 is
    // narrower than 9:16, so the picture is 450x800 with bars above and below. 2520x1080 is wider
    // than 16:9, so it is 1920x1080 with bars at the sides. 450x800 and 1280x720 sit exactly on
    // the two limits and need no bars.
    for (const Screen s :
         {Screen{450, 800, false, false}, Screen{450, 975, true, false}, Screen{1080, 2340, true, false},
          Screen{600, 800, false, false}, Screen{1280, 720, false, false}, Screen{2520, 1080, false, true}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // Constructed anew for each size and destroyed at the end of the pass, so no scene state
        // carries over from one screen to the next.
        TarrowindOnScreen f(s.w, s.h);
        Camera& cam = *f.gc().MainCam;
        const Rect view = cam.worldRect();
        EXPECT_NEAR(view.y, -47.8, 0.01) << "the same height on every screen";
        EXPECT_NEAR(view.y + view.height, 26.2, 0.01);
        // The view is 26.2 + 47.8 = 74 units high. At the narrowest aspect it is 74 x 9/16 =
        // 41.625 wide, so this bound leaves almost no room for a smaller camera height.
        EXPECT_GE(view.width, 41.6f) << "every lane, with the outer lanes' traffic";
        const Rect px = cam.pixelRect();
        const float aspect = px.width / px.height;
        EXPECT_GE(aspect, 9.f / 16.f - 1e-3f);
        EXPECT_LE(aspect, 1.7778f + 1e-3f);
        // The camera's rect is a fraction of the window. Comparing with the expected flag also
        // proves that bars are absent where none belong: 450x975 gives 800/975, about 0.82, while
        // a full picture gives 1.
        EXPECT_EQ(cam.rect.height < 0.999f, s.barsAbove);
        EXPECT_EQ(cam.rect.width < 0.999f, s.barsBeside);

        // Each control is drawn inside the view and a tap on its centre finds it.
        std::vector<Rect> controls;
        for (const char* name :
             {"StartButton", "CreditsBtn", "MoreBtn", "ReviewBtn", "LeaderBoard", "privacyBtn"}) {
            SceneObject& o = f.named(name);
            const Rect cover = f.screenCover(o);
            EXPECT_TRUE(inside(cover, px)) << name;
            controls.push_back(cover);
            const Vec3 p = cam.worldToScreenPoint(o.transform().position());
            RaycastHit hit;
            // Casts the ray that a tap on the control's centre would use. The name check below
            // fails if another collider lies in front, even when the control itself is drawn in
            // the right place.
            ASSERT_TRUE(f.engine->system<PhysicsSystem>().raycast(cam.screenPointToRay({p.x, p.y}), hit))
                << name;
            EXPECT_EQ(hit.object->name(), name);
            // The bottom banner strip never covers a control.
            const Rect banner =
                sandboxBannerRect({static_cast<float>(s.w), static_cast<float>(s.h)}, 50, false);
            EXPECT_FALSE(overlaps(cover, banner)) << name << " under the banner";
        }
        // The offer and the coin total are on the screen, clear of every control and of the title.
        AdCoVideoAdCalling& offer = *f.engine->findComponent<AdCoVideoAdCalling>();
        const Rect title = f.screenCover(*f.gc().tittleObj);
        const Rect screen{0, 0, static_cast<float>(s.w), static_cast<float>(s.h)};
        // The widgets are laid out over the full window, bars included, so they are held against
        // the whole screen rather than against the camera's picture as the controls are.
        for (const SceneObject* w : {&offer.AdCoButton.get(), offer.homeCoinsLbl->parent()}) {
            const Rect r = f.widgetCover(*w);
            EXPECT_TRUE(inside(r, screen)) << w->name();
            EXPECT_FALSE(overlaps(r, title)) << w->name();
            for (const Rect& c : controls) {
                EXPECT_FALSE(overlaps(r, c)) << w->name();
            }
        }
    }
}

// Follows one reward from start to end: no offer, an offer, the prompt, the claimed coin, and the
// offer leaving with the menu. The steps build on each other, so their order matters.
TEST_F(TarrowindScene, RewardOfferGoesWithTheMainMenuAndItsPromptTakesTheTapsOverTheMenu) {
    AdCoVideoAdCalling& offer = *engine->findComponent<AdCoVideoAdCalling>();
    EXPECT_FALSE(offer.AdCoButton->activeInHierarchy()) << "no rewarded list: no offer";
    // Filled in by hand, since the fixture's configuration leaves the ad lists empty. The offer
    // reacts in the frame that follows, not on the assignment.
    AdEngine::_instance->videoadPriority = {SdkId::UnitSdk}; // as the configuration server sends it
    run(1);
    SceneObject& coinTotal = *offer.homeCoinsLbl->parent();
    EXPECT_TRUE(offer.AdCoButton->activeInHierarchy());
    EXPECT_TRUE(coinTotal.activeInHierarchy());
    EXPECT_EQ(offer.homeCoinsLbl->requireComponent<UiLabel>().text, "0");

    // A watched video opens the prompt; its dimming covers the menu.
    AdEngine::rewardPending = true;
    run(1);
    SceneObject& prompt = *offer.VideoAddCongoPrompt;
    ASSERT_TRUE(prompt.activeSelf());
    DesktopActivity& activity = engine->service<DesktopActivity>();
    // Forgets the calls made so far, so that an empty list further down speaks for the two taps
    // alone.
    activity.clearCalls();
    // Both taps aim at world buttons that lie beneath the prompt. They fall in frames 1 and 4 from
    // now, and the eight frames run below cover both.
    tapAt(frame() + 1, "StartButton");
    tapAt(frame() + 4, "ReviewBtn");
    run(8);
    EXPECT_FALSE(gc().isAnimate);
    EXPECT_TRUE(activity.calls().empty());
    EXPECT_TRUE(prompt.activeSelf());

    // The claim button is a canvas widget, so its pixel comes from the canvas scale and not from
    // the main camera. Claiming adds one coin, which must show up both in the stored total and in
    // the label.
    tapWidgetAt(frame() + 1, *prompt.findChild("videoBg/okBtn"));
    run(3);
    EXPECT_FALSE(prompt.activeSelf());
    EXPECT_EQ(PrefsKeys::Total_money.get(engine->service<PreferenceStore>()), 1);
    EXPECT_EQ(offer.homeCoinsLbl->requireComponent<UiLabel>().text, "1");
    EXPECT_FALSE(gc().isAnimate) << "the claim is not a tap on the menu";

    // The run takes the main menu away, and the offer with it.
    tapAt(frame() + 1, "StartButton");
    // The same tap that the prompt swallowed before now starts the count-down, which shows that
    // closing the prompt gave the menu its input back.
    run(3);
    EXPECT_TRUE(gc().isAnimate);
    EXPECT_FALSE(offer.AdCoButton->activeInHierarchy());
    EXPECT_FALSE(coinTotal.activeInHierarchy());
}

TEST_F(TarrowindScene, PanelsOverTheMenuHideItsWidgetsAndTakeItsTaps) {
    AdCoVideoAdCalling& offer = *engine->findComponent<AdCoVideoAdCalling>();
    SceneObject& coinTotal = *offer.homeCoinsLbl->parent();
    GameController& g = gc();
    // True as soon as one of the four widgets is shown. A false result therefore proves that all
    // four are hidden, while a true one proves no more than that some are back. The offer button
    // stays hidden here throughout, because this test sets no rewarded list.
    const auto menuWidgetsShown = [&] {
        return offer.AdCoButton->activeInHierarchy() || coinTotal.activeInHierarchy() ||
               g.privacy_btn->activeInHierarchy() || named("MenuBest").activeInHierarchy();
    };
    ASSERT_TRUE(menuWidgetsShown());

    tapAt(frame() + 1, "CreditsBtn");
    // 70 frames are a little over a second, enough for the credits panel to slide in. The back
    // button's position is read right after this, so a shorter run would aim the next tap at a
    // button still on the move.
    run(70);
    EXPECT_FALSE(menuWidgetsShown()) << "over the credits panel";
    tapAt(frame() + 1, "BackBtn");
    run(70);
    EXPECT_TRUE(menuWidgetsShown());

    tapAt(frame() + 1, "privacyBtn");
    run(3);
    ASSERT_TRUE(g.privacy_policy_prompt->activeSelf());
    EXPECT_FALSE(menuWidgetsShown()) << "over the privacy prompt";
    // The start button is hidden as well, so a tap cannot reach it while the prompt is open.
    EXPECT_FALSE(g.startButtonObj->activeInHierarchy());
    tapAt(frame() + 1, "PrivacyClose");
    run(3);
    EXPECT_FALSE(g.privacy_policy_prompt->activeSelf());
    EXPECT_TRUE(menuWidgetsShown());
    EXPECT_FALSE(g.isAnimate);
}

// A button in the world acts only when the pointer is pressed and released on it, as the widget and GUI
// buttons do: a swipe that ends on the start button starts no run. The run controller's buttons and the
// privacy prompt's close control (bound by name) behave alike.
TEST_F(TarrowindScene, WorldButtonsActOnlyWhenPressedAndReleasedOnThem) {
    struct Case {
        const char* name;
        bool privacyOpen; ///< the privacy prompt is up and its close control is the button
        const char* from; ///< where the pointer goes down: an object, or "" for the road beside it
        const char* via;  ///< where it is dragged in between (nullptr: straight to `to`)
        const char* to;   ///< where it comes up
        bool acts;        ///< the count-down begins, or the prompt closes
    };
    // The first six cases use the run controller's buttons and the last three the prompt's close
    // control. Going out and coming back still counts as a press, since what matters is where the
    // pointer goes down and where it comes up.
    const Case cases[] = {
        {"press and release on Start", false, "StartButton", nullptr, "StartButton", true},
        {"press elsewhere, release on Start", false, "", nullptr, "StartButton", false},
        {"press on Start, release elsewhere", false, "StartButton", nullptr, "", false},
        {"press on Credits, release on Start", false, "CreditsBtn", nullptr, "StartButton", false},
        {"press on Start, release on Credits", false, "StartButton", nullptr, "CreditsBtn", false},
        {"press on Start, out and back", false, "StartButton", "", "StartButton", true},
        {"press and release on the close control", true, "PrivacyClose", nullptr, "PrivacyClose", true},
        {"press on the prompt, release on the close control", true, "", nullptr, "PrivacyClose", false},
        {"press on the close control, release on the prompt", true, "PrivacyClose", nullptr, "", false},
    };
    // Stands in for an empty name in the table, in pixels of the 450x800 screen. With the privacy
    // prompt open the same point falls on the prompt instead of the road.
    const Vec2 beside{400, 500}; // the road right of the start button, above the row of menu buttons
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading undoes the previous case, which may have started a run or closed the prompt.
        load();
        run(2);
        GameController& g = gc();
        if (c.privacyOpen) {
            tapAt(frame() + 1, "privacyBtn");
            run(3);
            ASSERT_TRUE(g.privacy_policy_prompt->activeSelf());
        }
        const auto at = [&](const char* name) { return *name ? screenOf(name) : beside; };
        const auto point = [](Vec2 p) {
            return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
        };
        // The gesture takes seven frames from here: down at f, an optional detour at f + 2, a move
        // to the end point at f + 4 and the release at f + 6. The move comes before the release,
        // so the pointer is already at its target when it goes up.
        const int64_t f = frame() + 1;
        script.at(f, "down", point(at(c.from)));
        if (c.via) {
            script.at(f + 2, "move", point(at(c.via)));
        }
        script.at(f + 4, "move", point(at(c.to)));
        script.at(f + 6, "up", point(at(c.to)));
        // Much longer than the gesture, so that a panel wrongly set in motion would have left its
        // resting place by the time it is checked.
        run(80);
        if (c.privacyOpen) {
            EXPECT_EQ(!g.privacy_policy_prompt->activeSelf(), c.acts) << "the prompt closed";
            EXPECT_FALSE(g.isAnimate);
        } else {
            // Either flag counts as started: the first is set during the count-down, the second
            // once the run is on.
            EXPECT_EQ(g.isAnimate || g.startGameFlag(), c.acts) << "the count-down began";
            EXPECT_NEAR(g.CreditsMenu->transform().position().x, -200, 1e-4) << "the credits panel came in";
            EXPECT_EQ(g.hitObjName, c.acts ? "StartButton" : "");
        }
    }
}

// Pins the world coordinates that the menu, the traffic and the player's car depend on to the
// camera's view at 450x800. Moving the camera or resizing a picture can break these without any
// error elsewhere.
TEST_F(TarrowindScene, LayoutPutsTheNamedPositionsWhereTheyBelong) {
    GameController& g = gc();
    const Rect view = g.MainCam->worldRect();
    EXPECT_NEAR(view.y, -47.8, 0.01);
    EXPECT_NEAR(view.y + view.height, 26.2, 0.01);
    // The view is centred on x = 0, so its left edge is half of 41.625 to the left. The outermost
    // lane centres at -20 and 20 are inside by about 0.8.
    EXPECT_NEAR(view.x, -20.81, 0.01);

    // Every lane centre is on screen; a car spawned at y = 30 starts just above the top edge.
    for (int lane = -4; lane <= 4; ++lane) {
        EXPECT_GT(lane * 5, view.x);
        EXPECT_LT(lane * 5, view.x + view.width);
    }
    for (const ObjectRef& t : g.TrafficCars) {
        // The collider is the car's body; the rest of the picture is its soft shadow.
        const Rect picture = coverOf(*t, {0, 30, -2});
        // The collider's size is a share of the object's scale, hence the multiplication by the
        // picture's height. The view ends at 26.2, so half the body may measure at most 30 - 26.2
        // = 3.8.
        const float bodyHalf = t->requireComponent<BoxCollider>().size.y * picture.height / 2;
        EXPECT_GE(30 - bodyHalf, view.y + view.height - 1e-3f) << t->name() << " body starts above the view";
        // The lower edge of the picture must be less than one unit above the view, below 27.2, so
        // a spawned car does not travel unseen for long.
        EXPECT_LT(picture.y, view.y + view.height + 1) << t->name() << " comes into view at once";
    }
    // The places the menu slides things to are out of the view.
    EXPECT_FALSE(overlaps(coverOf(*g.tittleObj, {2, 80, 0}), view));
    // The two places are tested without moving the title, by asking what it would cover there.
    EXPECT_FALSE(overlaps(coverOf(*g.tittleObj, {200, 0, 0}), view));
    EXPECT_FALSE(overlaps({-200 - 16, -20, 32, 40}, view)) << "credits parked left";
    EXPECT_NEAR(g.GameOverMenu->transform().position().x, 150, 1e-4);

    // The car rests in the lower part of the screen and its limits keep it on the asphalt.
    PlayerCarController& car = g.PlayerCarObj->requireComponent<PlayerCarController>();
    // The middle of the view is at -47.8 + 37 = -10.8, and the car rests at -18.
    EXPECT_LT(-18, view.y + view.height / 2);
    const float half = g.PlayerCarObj->transform().lossyScale().x / 2;
    // The car's limits are offsets from its resting place at (3, -18), so that position is added
    // before they are compared with the road or the view. Half the car's width is included so that
    // its side stays on the asphalt, not just its centre.
    EXPECT_GE(car.limits[0] + 3 - half, -ArtLayout::kRoadHalfWidth);
    EXPECT_LE(car.limits[1] + 3 + half, ArtLayout::kRoadHalfWidth);
    EXPECT_GE(car.topLimits[0] - 18 - g.PlayerCarObj->transform().lossyScale().y / 2, view.y);
    // The vertical range has to contain 0, the resting place itself.
    EXPECT_LE(car.topLimits[0], 0);
    EXPECT_GE(car.topLimits[1], 0);
    EXPECT_EQ(g.PlayerCarObj->transform().position(), (Vec3{3, -18, -2}));

    // The start button sends the menu buttons down to y = -50, below the view, and the title up out of it.
    tapAt(frame() + 1, "StartButton");
    run(30);
    for (const ObjectRef* b : {&g.More, &g.Credits, &g.Review, &g.ScoreBoard}) {
        // A centre at -50 is just 2.2 below the view's edge at -47.8, so the position alone would
        // not prove that the top of the button is out of sight. The visibility check settles that.
        EXPECT_LT((*b)->transform().position().y, view.y) << (*b)->name();
        EXPECT_FALSE((*b)->requireComponent<Renderer>().isVisible()) << (*b)->name();
    }
    EXPECT_FALSE(g.tittleObj->requireComponent<Renderer>().isVisible());
    EXPECT_FALSE(g.startButtonObj->requireComponent<Renderer>().isVisible()) << "gone with the play panel";
}

TEST_F(TarrowindScene, EveryControllerReferenceAndTemplateIsSet) {
    GameController& g = gc();
    // References the controller works with while playing. One left unset in the scene would
    // otherwise surface only when the menu or the run first reaches for it.
    const ObjectRef* refs[] = {&g.ScoreDeAcetive,
                               &g.FuelDeAcetive,
                               &g.playGame,
                               &g.PlayAgain,
                               &g.GameOverMenu,
                               &g.CreditsMenu,
                               &g.Buttons,
                               &g.StartButton,
                               &g.newBestscore,
                               &g.Number,
                               &g.More,
                               &g.Credits,
                               &g.Review,
                               &g.ScoreBoard,
                               &g.ingameUi,
                               &g.scoreObj,
                               &g.roadObj,
                               &g.grassObj,
                               &g.startButtonObj,
                               &g.tittleObj,
                               &g.PlayerCarObj,
                               &g.BgSoundObj,
                               &g.NewBestScoreObj,
                               &g.mainmenu,
                               &g.playbtn,
                               &g.privacy_policy_prompt,
                               &g.ui_data,
                               &g.privacy_btn};
    for (const ObjectRef* r : refs) {
        EXPECT_TRUE(r->alive());
    }
    EXPECT_TRUE(g.MainCam.alive());
    EXPECT_TRUE(g.finalScoreText.alive());
    EXPECT_TRUE(g.bestScoreText.alive());
    EXPECT_GT(g.animationSpeed, 0);

    // Buttons are named as the tap table names them.
    EXPECT_EQ(g.More->name(), "MoreBtn");
    EXPECT_EQ(g.Credits->name(), "CreditsBtn");
    EXPECT_EQ(g.Review->name(), "ReviewBtn");
    EXPECT_EQ(g.ScoreBoard->name(), "LeaderBoard");
    EXPECT_EQ(g.startButtonObj->name(), "StartButton");
    EXPECT_EQ(g.privacy_btn->name(), "privacyBtn");

    // The list mixes fuel cars and ordinary traffic, told apart by name alone. A set collects the
    // ordinary names, so a template listed twice counts as one look.
    int fuelCars = 0;
    std::set<std::string> looks;
    for (const ObjectRef& t : g.TrafficCars) {
        const std::string& n = t->name();
        if (n.find("fuelCar") != std::string::npos) {
            ++fuelCars;
            const auto* anim = t->getComponent<FuelCarTextureChange>();
            ASSERT_NE(anim, nullptr);
            EXPECT_GE(anim->fuelCarTextrues.size(), 2u);
            // The animation changes the texture of this material, so it has to be the very one the
            // renderer draws with. With a copy, the frames would change and nothing would be seen.
            EXPECT_EQ(anim->fuelCarMaterial, t->requireComponent<Renderer>().sharedMaterial());
        } else {
            EXPECT_NE(n.find("Traffic"), std::string::npos) << n;
            looks.insert(n);
        }
        EXPECT_NE(t->getComponent<BoxCollider>(), nullptr);
    }
    EXPECT_GE(fuelCars, 1);
    EXPECT_GE(looks.size(), 3u) << "traffic cars of several looks";
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(g.Cautions.empty());
    for (const ObjectRef& t : g.Cautions) {
        EXPECT_NE(t->name().find("Caution"), std::string::npos);
        const auto* body = t->getComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->isKinematic);
    }
    EXPECT_GE(g.Trees.size(), 2u);
    for (const ObjectRef* o : {&g.roadObj, &g.grassObj}) {
        const auto* s = (*o)->getComponent<ScrollingUvs>();
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->enabled()) << "switched on when play begins";
        EXPECT_GT(s->uvAnimationRate.y, 0) << "scrolls down the screen";
    }
}

TEST_F(TarrowindScene, CountDownShowsThreeTwoOneGo) {
    GameController& g = gc();
    tapAt(frame() + 1, "StartButton");
    std::vector<std::string> shown;
    // Steps one frame at a time to catch each texture as it appears, and gives up after 600
    // frames, ten seconds, if play never begins.
    for (int i = 0; i < 600 && !g.startGameFlag(); ++i) {
        run(1);
        if (g.isAnimate) {
            const std::string name = g.NumberMaterial->mainTexture()->name;
            // Records changes only: a number that stays up for many frames adds one entry. The
            // comparison below thus checks the order and also that no other picture came in
            // between.
            if (shown.empty() || shown.back() != name) {
                shown.push_back(name);
            }
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"countdown3", "countdown2", "countdown1", "countdownGo"}));
    EXPECT_TRUE(g.startGameFlag());
    EXPECT_FALSE(g.Number->activeSelf());
}

TEST_F(TarrowindScene, MenuMusicPlaysAndTheCountingLoopWaitsSilently) {
    SoundController& s = *SoundController::Static;
    EXPECT_TRUE(s.bgSound->isPlaying());
    EXPECT_TRUE(s.bgSound->loop);
    EXPECT_GT(s.bgSound->volume, 0);
    // The counting loop runs from the start and is kept inaudible by its volume alone, so both
    // have to be checked.
    EXPECT_TRUE(s.scoreCount->isPlaying());
    EXPECT_TRUE(s.scoreCount->loop);
    EXPECT_FLOAT_EQ(s.scoreCount->volume, 0);
    EXPECT_GE(s.audioSources.size(), 2u);
    EXPECT_TRUE(s.ClickSound && s.FuelUpSound && s.CarHitSound && s.StartRace);
}

TEST_F(TarrowindScene, PrivacyPromptClosesByItsControlAndBlocksTheMenu) {
    GameController& g = gc();
    EXPECT_FALSE(g.privacy_policy_prompt->activeSelf());
    tapAt(frame() + 1, "privacyBtn");
    run(3);
    ASSERT_TRUE(g.privacy_policy_prompt->activeSelf());
    // The menu lies under the prompt: a tap on one of its buttons lands on the prompt instead.
    tapAt(frame() + 1, "CreditsBtn");
    // Long enough for the credits panel to have slid in if the tap had got through to its button.
    run(70);
    EXPECT_EQ(g.hitObjName, "PrivacyBlocker");
    EXPECT_NEAR(g.CreditsMenu->transform().position().x, -200, 1e-4);
    tapAt(frame() + 1, "PrivacyClose");
    run(3);
    EXPECT_FALSE(g.privacy_policy_prompt->activeSelf());
    EXPECT_TRUE(g.ui_data->activeSelf());
    EXPECT_TRUE(g.playGame->activeSelf());
    // Proves that closing the prompt really frees the menu, beyond the objects being active again.
    tapAt(frame() + 1, "StartButton");
    run(3);
    EXPECT_TRUE(g.isAnimate);
}

TEST_F(TarrowindScene, MenuControlsAreHitWhereTheyAreDrawn) {
    GameController& g = gc();
    // Each press waits 70 frames, because the next one reads its target's position at once and
    // needs the slide to be over.
    const auto press = [&](const std::string& name) {
        tapAt(frame() + 1, name);
        run(70);
        EXPECT_EQ(g.hitObjName, name);
    };
    press("CreditsBtn");
    EXPECT_NEAR(g.CreditsMenu->transform().position().x, 0, 1e-3);
    EXPECT_FALSE(g.mainmenu->activeSelf()) << "nothing of the main menu over the credits panel";
    press("BackBtn");
    EXPECT_NEAR(g.CreditsMenu->transform().position().x, -200, 1e-3);
    // The group of menu buttons must return to its exact height, or later taps and the layout
    // would drift after a visit to the credits.
    EXPECT_NEAR(g.Buttons->transform().position().y, -11.22771f, 1e-3);
    press("MoreBtn");
    EXPECT_NEAR(g.CreditsMenu->transform().position().x, 0, 1e-3);
    EXPECT_FALSE(g.mainmenu->activeSelf());
    EXPECT_FALSE(g.playbtn->activeSelf());
    press("BackBtn");
    EXPECT_TRUE(g.mainmenu->activeSelf());
    EXPECT_NEAR(g.tittleObj->transform().position().y, 17.19291f, 1e-3);
}

TEST_F(TarrowindScene, GameOverButtonsArriveOnScreenAndExitQuits) {
    GameController& g = gc();
    tapAt(frame() + 1, "StartButton");
    // Four seconds, enough for the whole count-down, so that the run is on before it is ended.
    run(240);
    ASSERT_TRUE(g.startGameFlag());
    // Ends the run without a collision: the flags are set first, then the game-over sequence is
    // started by hand.
    PlayerCarController::isDead = true;
    ScoreIndicater::isScoreCount = false;
    g.OnGameOver();
    // The game-over menu starts out at x = 150, far outside the view, and needs this time to
    // arrive.
    run(60 * 5);
    const Rect view = g.MainCam->worldRect();
    for (const char* name : {"Playagain", "ExitBtn"}) {
        const Vec3 p = named(name).transform().position();
        EXPECT_TRUE(view.contains({p.x, p.y})) << name;
        EXPECT_TRUE(named(name).requireComponent<Renderer>().isVisible()) << name;
    }
    // Checked before the tap, so that the request seen afterwards can only come from the exit
    // button.
    EXPECT_FALSE(engine->quitRequested());
    tapAt(frame() + 1, "ExitBtn");
    run(3);
    EXPECT_EQ(g.hitObjName, "ExitBtn");
    EXPECT_TRUE(engine->quitRequested());
}
