#include "scenes/Tarrowind.h"

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "ads/prompts/AdPromptsScene.h"
#include "gameplay/Destroyers.h"
#include "gameplay/FuelCarTextureChange.h"
#include "gameplay/FuelMover.h"
#include "gameplay/GameController.h"
#include "gameplay/Movers.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/ScrollingUvs.h"
#include "gameplay/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/services/PreferenceStore.h"
#include "scenes/GameAssets.h"
#include "scenes/ScreenBands.h"
#include "scenes/TapBinding.h"
#include "shell/PrefsKeys.h"
#include "shell/camSet.h"

#include <array>
#include <string>
#include <vector>

namespace sk {

namespace {

using TexturePtr = std::shared_ptr<Texture>;

constexpr Vec3 kCameraAt{0, -10.8f, -50};
constexpr float kHalfHeight = 37;
/// The ground scrolls at the trees' speed: 25 units per second.
constexpr float kGroundSpeed = 25;
constexpr float kRoadQuadLength = 96;

const Color kMuted = Color::rgb8(170, 186, 236);
const Color kGold = Color::rgb8(255, 196, 40);
const Color kSoft = Color::rgb8(236, 240, 255);

/// On a screen narrower than 9:16 (a tall phone) the camera's viewport is cut to 9:16, with bands above
/// and below (drawn by ScreenBands): camSet fixes the visible height, and a narrower view would lose the
/// outer lanes, where traffic still comes down. It sits after camSet on the camera's object, so it runs after
/// camSet has set the viewport for the frame and before anything casts a ray through the camera.
class TallScreenBars : public Component {
    SK_COMPONENT(TallScreenBars)
public:
    float narrowestAspect = 9.f / 16.f;

    void awake() override { fit(); }
    void update() override { fit(); }

private:
    void fit() {
        Camera& cam = object().requireComponent<Camera>();
        const Vec2 screen = runtime().screenSize();
        Rect& r = cam.rect;
        if (screen.y <= 0 || r.height <= 0) {
            return;
        }
        const float aspect = screen.x * r.width / (screen.y * r.height);
        if (aspect >= narrowestAspect) {
            return;
        }
        const float height = r.height * aspect / narrowestAspect;
        r.y += (r.height - height) * 0.5f;
        r.height = height;
    }
};

/// Builds objects at world positions under a parent, whatever the parent's place.
class Builder {
public:
    explicit Builder(Runtime& rt) : m_rt(rt) {}

    SceneObject& group(const char* name, SceneObject* parent, Vec3 world) {
        SceneObject& o = m_rt.createObject(name, parent);
        o.transform().setPosition(world);
        return o;
    }

    /// A picture (or a plain rectangle when tex is null) of `size` world units with its own material.
    SceneObject& quad(const char* name, SceneObject* parent, Vec3 world, Vec2 size, TexturePtr tex,
                      Color tint = Color::white()) {
        SceneObject& o = group(name, parent, world);
        o.transform().localScale = {size.x, size.y, 1};
        o.addComponent<Renderer>([&](Renderer& r) {
            auto m = std::make_shared<Material>(std::move(tex), name);
            m->color = tint;
            r.setSharedMaterial(std::move(m));
        });
        return o;
    }

    /// A quad with a box collider: a control found by the tap ray cast by its name.
    SceneObject& button(const char* name, SceneObject* parent, Vec3 world, Vec2 size, TexturePtr tex,
                        Color tint = Color::white()) {
        SceneObject& o = quad(name, parent, world, size, std::move(tex), tint);
        o.addComponent<BoxCollider>();
        return o;
    }

    Ref<TextMesh> text(const char* name, SceneObject* parent, Vec3 world, std::string content, float size,
                       Color color = Color::white(), bool bold = true,
                       TextAnchor anchor = TextAnchor::MiddleCenter) {
        SceneObject& o = group(name, parent, world);
        return o.addComponent<TextMesh>([&](TextMesh& t) {
            t.text = std::move(content);
            t.characterSize = size;
            t.color = color;
            t.bold = bold;
            t.anchor = anchor;
        });
    }

private:
    Runtime& m_rt;
};

Vec2 carSize() {
    return {ArtLayout::kCarWorldWidth, ArtLayout::kCarWorldLength};
}

/// The car's body within its picture (the rest is the soft shadow), as a fraction of the quad.
Vec3 carBody() {
    return {3.1f / ArtLayout::kCarWorldWidth, 7.6f / ArtLayout::kCarWorldLength, 1};
}

/// Keeps the picture's proportions at a given width.
Vec2 sized(float width, int texWidth, int texHeight) {
    return {width, width * static_cast<float>(texHeight) / static_cast<float>(texWidth)};
}

SceneObject& carTemplate(Runtime& rt, std::string name, std::shared_ptr<Material> material) {
    SceneObject& t = rt.createTemplate(std::move(name));
    t.transform().localScale = {carSize().x, carSize().y, 1};
    t.addComponent<Renderer>([&](Renderer& r) { r.setSharedMaterial(std::move(material)); });
    t.addComponent<BoxCollider>([](BoxCollider& c) { c.size = carBody(); });
    t.addComponent<TrafficCarController>();
    t.addComponent<TrafficCarDestroyer>();
    return t;
}

/// The sound controller with its sources; returns the music's object.
SceneObject& buildSounds(Runtime& rt, const SoundBank& bank) {
    SceneObject& o = rt.createObject("SoundController");
    AudioSource& first = o.addComponent<AudioSource>();
    AudioSource& second = o.addComponent<AudioSource>();
    SceneObject& music = rt.createObject("BgSound");
    AudioSource& musicSource = music.addComponent<AudioSource>([&](AudioSource& s) {
        s.clip = bank.music;
        s.loop = true;
        s.playOnAwake = true;
        s.volume = 0.5f; // the run turns it up to 1
    });
    SceneObject& counting = rt.createObject("CountingSound");
    AudioSource& countingSource = counting.addComponent<AudioSource>([&](AudioSource& s) {
        s.clip = bank.counting;
        s.loop = true;
        s.playOnAwake = true;
        s.volume = 0; // audible only while the game-over score counts up
    });
    o.addComponent<SoundController>([&](SoundController& c) {
        c.ClickSound = bank.click;
        c.FuelUpSound = bank.fuelUp;
        c.CarHitSound = bank.carHit;
        c.StartRace = bank.startRace;
        c.audioSources = {Ref<AudioSource>(first), Ref<AudioSource>(second)};
        c.scoreCount = countingSource;
        c.bgSound = musicSource;
    });
    return music;
}

/// The bands around the play view: a band camera per side, band copies of the ground and a shade per
/// side. Made after the ground, so the copies follow the ground's scroll of the same frame.
void buildScreenBands(Runtime& rt, Camera& play, std::array<SceneObject*, 2> roadAndGrass,
                      std::vector<ObjectRef> hud, float hudY, float hudHeight) {
    Builder b(rt);
    const char* sides[] = {"Top", "Bottom", "Left", "Right"};
    std::array<Ref<Camera>, 4> cameras;
    std::array<Ref<Renderer>, 4> shades;
    for (int side = ScreenBands::Top; side <= ScreenBands::Right; ++side) {
        const std::string name = sides[side];
        SceneObject& camObj = b.group(("BandCamera" + name).c_str(), nullptr, kCameraAt);
        cameras[static_cast<size_t>(side)] = camObj.addComponent<Camera>([&](Camera& c) {
            c.depth = play.depth - 1;
            c.backgroundColor = Color::black();
            c.cullingMask = (1u << ScreenBands::kBandLayer) | (1u << ScreenBands::kSharedLayer);
            c.setEnabled(false);
        });
        SceneObject& shade = b.quad(("BandShade" + name).c_str(), nullptr, {0, kCameraAt.y, 5}, {1, 1},
                                    ScreenBands::shadeTexture(static_cast<ScreenBands::Side>(side)));
        Renderer& r = shade.requireComponent<Renderer>();
        r.layer = ScreenBands::kBandLayer;
        r.setEnabled(false);
        shades[static_cast<size_t>(side)] = r;
    }
    std::vector<ScreenBands::Ground> ground;
    for (SceneObject* source : roadAndGrass) {
        Renderer& from = source->requireComponent<Renderer>();
        SceneObject& copy = b.quad((source->name() + "Band").c_str(), nullptr, source->transform().position(),
                                   {1, 1}, from.sharedMaterial()->mainTexture());
        Renderer& r = copy.requireComponent<Renderer>();
        r.layer = ScreenBands::kBandLayer;
        r.setEnabled(false);
        // The road keeps its width; the grass beneath it runs out to the sides as well.
        const bool road = source == roadAndGrass[0];
        ground.push_back({r, from, !road, true});
    }
    SceneObject& bands = rt.createObject("ScreenBands");
    bands.addComponent<ScreenBands>([&](ScreenBands& s) {
        s.playCamera = play;
        s.bandCameras = cameras;
        s.shades = shades;
        s.ground = std::move(ground);
        s.topItems = std::move(hud);
        s.topItemsRestY = hudY;
        s.topItemsHeight = hudHeight;
    });
}

void buildTarrowind(Runtime& rt) {
    GameAssets& assets = GameAssets::of(rt);
    const ArtBank& art = assets.art;
    Builder b(rt);

    SceneObject& camObj = b.group("MainCamera", nullptr, kCameraAt);
    Camera& cam = camObj.addComponent<Camera>([](Camera& c) {
        c.orthographicSize = kHalfHeight;
        c.backgroundColor = Color::rgb8(46, 120, 52);
        c.cullingMask = ~(1u << ScreenBands::kBandLayer);
    });
    // The same 74 units of height on every screen: wider screens see more grass beside the road,
    // windows wider than 16:9 get bands at the sides, and tall phones bands above and below.
    camObj.addComponent<camSet>([](camSet& c) {
        c.constraint = Constraint::Portrait;
        c.UnitsSize = 2 * kHalfHeight;
        c.is_set = true;
        c.is_Main = true;
    });
    camObj.addComponent<TallScreenBars>();

    SceneObject& music = buildSounds(rt, assets.sound);

    // The ground: grass beneath, the road over it; both scroll once play begins.
    SceneObject& grass = b.quad("Grass", nullptr, {0, kCameraAt.y, 20}, {160, kRoadQuadLength}, art.grass);
    grass.requireComponent<Renderer>().sharedMaterial()->setTextureScale(
        Material::kMainTex, {160 / ArtLayout::kGrassWorldSize, kRoadQuadLength / ArtLayout::kGrassWorldSize});
    grass.addComponent<ScrollingUvs>([](ScrollingUvs& s) {
        s.uvAnimationRate = {0, kGroundSpeed / ArtLayout::kGrassWorldSize};
        s.setEnabled(false);
    });
    SceneObject& road = b.quad("Road", nullptr, {0, kCameraAt.y, 10},
                               {ArtLayout::kRoadWorldWidth, kRoadQuadLength}, art.road);
    road.requireComponent<Renderer>().sharedMaterial()->setTextureScale(
        Material::kMainTex, {1, kRoadQuadLength / ArtLayout::kRoadWorldLength});
    road.addComponent<ScrollingUvs>([](ScrollingUvs& s) {
        s.uvAnimationRate = {0, kGroundSpeed / ArtLayout::kRoadWorldLength};
        s.setEnabled(false);
    });

    // Templates of everything that comes down the road.
    std::vector<ObjectRef> traffic;
    const char* looks[] = {"TrafficSedan", "TrafficTaxi", "TrafficVan", "TrafficSports"};
    for (size_t i = 0; i < art.trafficCars.size() && i < std::size(looks); ++i) {
        traffic.push_back(
            carTemplate(rt, looks[i], std::make_shared<Material>(art.trafficCars[i], looks[i])));
    }
    // Fuel tankers drive among the traffic; every tanker shares one material, animated by each.
    auto fuelMaterial = std::make_shared<Material>(art.fuelCarFrames.front(), "fuelCar");
    SceneObject& fuelCar = carTemplate(rt, "fuelCar", fuelMaterial);
    fuelCar.addComponent<FuelCarTextureChange>([&](FuelCarTextureChange& f) {
        f.fuelCarTextrues = art.fuelCarFrames;
        f.fuelCarMaterial = fuelMaterial;
        f.animationSpeed = 6;
    });
    // One spawn in three is a tanker: about one every 4.5 s, against a tank that lasts about 17 s.
    traffic.push_back(fuelCar);
    traffic.push_back(fuelCar);

    std::vector<ObjectRef> cautions;
    const struct {
        const char* name;
        Vec2 size;
        Vec3 body;
    } cautionLooks[] = {
        {"CautionBarrier", {ArtLayout::kBarrierWorldWidth, ArtLayout::kBarrierWorldHeight}, {0.92f, 0.7f, 1}},
        {"CautionCones", {ArtLayout::kConeWorldSize, ArtLayout::kConeWorldSize}, {0.8f, 0.6f, 1}},
    };
    for (size_t i = 0; i < art.cautions.size() && i < std::size(cautionLooks); ++i) {
        SceneObject& t = rt.createTemplate(cautionLooks[i].name);
        t.transform().localScale = {cautionLooks[i].size.x, cautionLooks[i].size.y, 1};
        t.addComponent<Renderer>([&](Renderer& r) {
            r.setSharedMaterial(std::make_shared<Material>(art.cautions[i], cautionLooks[i].name));
        });
        t.addComponent<BoxCollider>([&](BoxCollider& c) { c.size = cautionLooks[i].body; });
        t.addComponent<Rigidbody>([](Rigidbody& body) { body.isKinematic = true; });
        t.addComponent<CautionMovement>();
        t.addComponent<CautionDestroyer>();
        cautions.push_back(t);
    }

    std::vector<ObjectRef> trees;
    for (size_t i = 0; i < art.trees.size(); ++i) {
        const std::string name = "Tree" + std::to_string(i + 1);
        SceneObject& t = rt.createTemplate(name);
        t.transform().localScale = {ArtLayout::kTreeWorldSize, ArtLayout::kTreeWorldSize, 1};
        t.addComponent<Renderer>(
            [&](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>(art.trees[i], name)); });
        t.addComponent<TreesMovement>();
        t.addComponent<TreesDestroyer>();
        trees.push_back(t);
    }

    SceneObject& pickup = rt.createTemplate("FuelPickup");
    pickup.transform().localScale = {ArtLayout::kPickupWorldSize, ArtLayout::kPickupWorldSize, 1};
    pickup.addComponent<Renderer>([&](Renderer& r) {
        r.setSharedMaterial(std::make_shared<Material>(art.fuelPickupEffect, "pickup"));
    });
    pickup.addComponent<FuelMover>();

    // The player's car: hidden and still until play begins.
    SceneObject& car = b.quad("PlayerCar", nullptr, {3, -18, -2}, carSize(), art.playerCar);
    car.requireComponent<Renderer>().setEnabled(false);
    car.addComponent<BoxCollider>([](BoxCollider& c) { c.size = carBody(); });
    car.addComponent<PlayerCarController>([&](PlayerCarController& p) {
        p.limits = {-21, 15};
        p.topLimits = {-24, 8};
        p.CarDeadTexture = art.playerCarCrashed;
        p.forFuelMoving = pickup;
        p.setEnabled(false);
    });

    // In-game display: built in place, then parked above the view until play begins.
    SceneObject& ingame = b.group("InGameUi", nullptr, {0, 0, 0});
    const Vec2 plate = sized(19, ArtLayout::kHudPlateTexWidth, ArtLayout::kHudPlateTexHeight);
    const float hudY = 21.6f;
    SceneObject& scoreDisplay = b.group("ScoreDisplay", &ingame, {-10.2f, hudY, -20});
    b.quad("ScorePlate", &scoreDisplay, {-10.2f, hudY, -20}, plate, art.hudPlate);
    b.quad("CoinIcon", &scoreDisplay, {-17.2f, hudY, -20.5f}, {3.6f, 3.6f}, art.coinIcon);
    Ref<TextMesh> scoreText = b.text("ScoreText", &scoreDisplay, {-15.0f, hudY, -20.5f}, "Score:0", 2.2f,
                                     kSoft, true, TextAnchor::MiddleLeft);
    SceneObject& fuelDisplay = b.group("FuelDisplay", &ingame, {10.2f, hudY, -20});
    b.quad("FuelPlate", &fuelDisplay, {10.2f, hudY, -20}, plate, art.hudPlate);
    b.quad("FuelIcon", &fuelDisplay, {3.2f, hudY, -20.5f}, {3.6f, 3.6f}, art.fuelIcon);
    Ref<TextMesh> fuelText = b.text("FuelText", &fuelDisplay, {5.4f, hudY, -20.5f}, "Fuel:1000", 2.2f, kSoft,
                                    true, TextAnchor::MiddleLeft);
    ingame.transform().localPosition = {0, 60, 0};
    // Drawn in the top band too, where it moves when the band has room for it.
    ScreenBands::putOnLayer(ingame, ScreenBands::kSharedLayer);

    SceneObject& scoreObj = rt.createObject("ScoreCounter");
    scoreObj.addComponent<ScoreIndicater>([&](ScoreIndicater& s) {
        s.ScoreCountText = scoreText;
        s.FuelCountText = fuelText;
        s.setEnabled(false);
    });

    // Count-down: "3", "2", "1", "GO", and the blank frame on which play begins.
    auto numberMaterial = std::make_shared<Material>(art.countdown.front(), "countdown");
    SceneObject& number = b.group("Number", nullptr, {0, -4, -25});
    number.transform().localScale = {16, 16, 1};
    number.addComponent<Renderer>([&](Renderer& r) { r.setSharedMaterial(numberMaterial); });
    number.setActive(false);

    // Main menu. The button row is not inside the main menu group: the more button hides that group,
    // and a hidden object's tweens wait, so the row's slides would stop half-way.
    SceneObject& uiData = b.group("MenuUi", nullptr, {0, 0, 0});
    SceneObject& title =
        b.quad("Title", &uiData, {1.295208f, 17.19291f, 1.576329f},
               sized(34, ArtLayout::kLogoTexWidth, ArtLayout::kLogoTexHeight), art.titleLogo);
    SceneObject& buttons = b.group("MenuButtons", &uiData, {0, -11.22771f, 0});
    // Small enough to be out of the view at y = -50, where the start button sends them.
    const float rowY = -27;
    const Vec2 round{4.3f, 4.3f};
    SceneObject& credits = b.button("CreditsBtn", &buttons, {-13.5f, rowY, 0}, round, art.creditsButton);
    SceneObject& more = b.button("MoreBtn", &buttons, {-4.5f, rowY, 0}, round, art.moreButton);
    SceneObject& review = b.button("ReviewBtn", &buttons, {4.5f, rowY, 0}, round, art.reviewButton);
    SceneObject& board = b.button("LeaderBoard", &buttons, {13.5f, rowY, 0}, round, art.scoreboardButton);
    SceneObject& mainMenu = b.group("MainMenu", &uiData, {0, 0, 0});
    // Above the strip a bottom banner takes (a standard 320 x 50 banner, at most 6.5 units of the view's
    // height on any screen); on phones taller than 9:16 the strip lies in the band below.
    SceneObject& privacyBtn = b.button("privacyBtn", &mainMenu, {-17, -36.5f, 0}, round, art.privacyButton);
    if (PreferenceStore* prefs = rt.findService<PreferenceStore>()) {
        b.text("MenuBest", &mainMenu, {0, -35, 0},
               "BEST  " + std::to_string(PrefsKeys::bestScore.get(*prefs)), 2.2f, kGold);
    }

    SceneObject& playPanel = b.group("PlayPanel", nullptr, {0, 0, 0});
    SceneObject& startGroup = b.group("StartGroup", &playPanel, {0.23f, -12.9443f, -10.23909f});
    SceneObject& startButton =
        b.button("StartButton", &startGroup, {0.23f, -12.9443f, -10.23909f}, {13, 13}, art.startButton);
    SceneObject& playHint = b.group("PlayHint", &playPanel, {0.23f, -21.6f, -10.3f});
    b.text("PlayHintText", &playHint, {0.23f, -21.6f, -10.3f}, "TAP TO DRIVE  -  TILT TO STEER", 1.7f, kSoft);

    // Credits: built in place, then parked to the left.
    SceneObject& creditsMenu = b.group("CreditsMenu", nullptr, {0, 0, 0});
    const Vec2 panel = sized(31, ArtLayout::kPanelTexWidth, ArtLayout::kPanelTexHeight);
    b.quad("CreditsPanel", &creditsMenu, {0, 1, -12}, panel, art.panel);
    b.text("CreditsTitle", &creditsMenu, {0, 16.9f, -12.5f}, "CREDITS", 3.4f);
    b.text(
        "CreditsBody", &creditsMenu, {0, 3, -12.5f},
        "SKARVEL\n\nDesign, code, art and sound\nby the Skarvel team\n\nEvery picture and sound is\nmade by "
        "the game itself\n\nThanks for playing!",
        1.75f, kSoft, false);
    b.button("BackBtn", &creditsMenu, {0, -12.5f, -12.5f}, {7, 7}, art.backButton);
    creditsMenu.transform().localPosition = {-200, 0, 0};

    // Game-over screen at its place; the controller parks it to the right at start-up.
    SceneObject& gameOver = b.group("GameOverMenu", nullptr, {0, 0, -5});
    b.quad("GameOverPanel", &gameOver, {0, 1, -5}, panel, art.panel);
    b.text("GameOverTitle", &gameOver, {0, 16.9f, -5.5f}, "GAME OVER", 3.4f);
    b.text("ScoreLabel", &gameOver, {0, 10.5f, -5.5f}, "SCORE", 2.2f, kMuted);
    Ref<TextMesh> finalScore = b.text("FinalScore", &gameOver, {0, 5.5f, -5.5f}, "0", 6, kGold);
    b.text("BestLabel", &gameOver, {0, -1.5f, -5.5f}, "BEST", 2.2f, kMuted);
    Ref<TextMesh> bestScore = b.text("BestScore", &gameOver, {0, -6, -5.5f}, "0", 4, kSoft);
    SceneObject& newBest = b.group("NewBest", &gameOver, {8.5f, 9.5f, -6});
    SceneObject& newBestArt =
        b.quad("NewBestBadge", &newBest, {8.5f, 9.5f, -6},
               sized(11, ArtLayout::kBadgeTexWidth, ArtLayout::kBadgeTexHeight), art.newBestBadge);
    newBest.setActive(false);
    SceneObject& playAgain = b.group("PlayAgain", &gameOver, {0, -17, -7});
    b.button("Playagain", &playAgain, {-5.5f, -24, -7}, {8, 8}, art.playAgainButton);
    b.text("PlayagainLabel", &playAgain, {-5.5f, -29.4f, -7}, "PLAY AGAIN", 1.6f, kSoft);
    b.button("ExitBtn", &playAgain, {5.5f, -24, -7}, {6.5f, 6.5f}, art.exitButton);
    b.text("ExitLabel", &playAgain, {5.5f, -29.4f, -7}, "EXIT", 1.6f, kSoft);
    playAgain.transform().localPosition = {0, -60, -2}; // arrives at (0, -17, -2) after the count-up
    gameOver.setActive(false);

    // Privacy prompt: a blocker over the whole view keeps taps from reaching the menu behind it.
    SceneObject& privacy = b.group("PrivacyPrompt", nullptr, {0, 0, -30});
    SceneObject& blocker = b.button("PrivacyBlocker", &privacy, {0, kCameraAt.y, -30}, {400, 400}, nullptr,
                                    Color{0.02f, 0.03f, 0.08f, 0.7f});
    ScreenBands::putOnLayer(blocker, ScreenBands::kSharedLayer); // dims the bands as well
    b.quad("PrivacyPanel", &privacy, {0, -3, -30.5f}, panel, art.panel);
    b.text("PrivacyTitle", &privacy, {0, 12.9f, -31}, "PRIVACY", 3.4f);
    b.text("PrivacyBody", &privacy, {0, -1.5f, -31},
           "Skarvel keeps your best score\nand settings on this device.\n\nTo choose its ads, it sends our\n"
           "ad service your device id, the\napp's id, name and version, your\nOS version, device model and\n"
           "language, and signs you in to\nthe game service.",
           1.55f, kSoft, false);
    SceneObject& close =
        b.button("PrivacyClose", &privacy, {7, -15, -31}, {12, 4.2f}, nullptr, Color::rgb8(46, 184, 82));
    b.text("PrivacyCloseLabel", &privacy, {7, -15, -31.5f}, "CLOSE", 2.2f);
    // Consent can be taken back: the next launch asks again, and nothing more is posted until then.
    SceneObject& withdraw =
        b.button("PrivacyWithdraw", &privacy, {-7, -15, -31}, {12, 4.2f}, nullptr, Color::rgb8(150, 52, 60));
    b.text("PrivacyWithdrawLabel", &privacy, {-7, -15, -31.5f}, "WITHDRAW", 1.9f);
    privacy.setActive(false);

    // The rewarded-video offer and the coin total, in the band between the title and the start button;
    // both belong to the main menu, so they go with it (the run, the exit prompt, the more button).
    RewardOfferLayout offerLayout;
    offerLayout.offerButton = {170, 215};
    offerLayout.coinTotal = {-160, 215};
    AdCoVideoAdCalling& offer = addRewardOffer(rt, {art.panel, art.coinIcon}, offerLayout);
    offer.AdCoButton->setParent(&mainMenu);
    offer.homeCoinsLbl->parent()->setParent(&mainMenu);

    SceneObject& gcObj = rt.createObject(std::string(GameController::ObjectName));
    GameController& gc = gcObj.addComponent<GameController>([&](GameController& g) {
        g.TrafficCars = traffic;
        g.MainCam = cam;
        g.ScoreDeAcetive = scoreDisplay;
        g.FuelDeAcetive = fuelDisplay;
        g.playGame = playPanel;
        g.PlayAgain = playAgain;
        g.finalScoreText = finalScore;
        g.bestScoreText = bestScore;
        g.GameOverMenu = gameOver;
        g.CreditsMenu = creditsMenu;
        g.Buttons = buttons;
        g.StartButton = startGroup;
        g.Trees = trees;
        g.Cautions = cautions;
        g.newBestscore = newBest;
        g.NumberTextrues = art.countdown;
        g.NumberMaterial = numberMaterial;
        g.animationSpeed = 1.25f;
        g.Number = number;
        g.More = more;
        g.Credits = credits;
        g.Review = review;
        g.ScoreBoard = board;
        g.ingameUi = ingame;
        g.scoreObj = scoreObj;
        g.roadObj = road;
        g.grassObj = grass;
        g.startButtonObj = startButton;
        g.tittleObj = title;
        g.PlayerCarObj = car;
        g.BgSoundObj = music;
        g.NewBestScoreObj = newBestArt;
        g.mainmenu = mainMenu;
        g.playbtn = playHint;
        g.privacy_policy_prompt = privacy;
        g.ui_data = uiData;
        g.privacy_btn = privacyBtn;
    });
    close.addComponent<TapBinding>([&](TapBinding& t) {
        t.camera = cam;
        t.target = gc.object();
        t.method = "privacy_close";
    });
    withdraw.addComponent<TapBinding>([&](TapBinding& t) {
        t.camera = cam;
        t.target = gc.object();
        t.method = "privacy_withdraw";
    });

    buildScreenBands(rt, cam, {&road, &grass}, {scoreDisplay, fuelDisplay}, hudY, plate.y);
}

} // namespace

void registerTarrowind(Runtime& rt) {
    rt.registerScene(std::string(kTarrowindScene), buildTarrowind);
}

} // namespace sk
