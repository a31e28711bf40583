/*
 * Sets up a runtime for the gameplay tests, builds a small run scene in code and steps it frame by
 * frame. The constructor prepares systems, services, a data folder of its own and a fake ad SDK
 * that outlives scene changes; loadRun then registers the scene and loads it through
 * buildRunScene. Taps are queued as input and take effect as frames are stepped. Lookups go by
 * name on each call, so they find the new objects after a reload, while references taken earlier
 * belong to the old scene. Tapping needs a loaded scene, because the controller's camera turns
 * positions into pixels.
 */
#include "GameFixture.h"

#include "gameplay/Destroyers.h"
#include "gameplay/Movers.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/TextMesh.h"
#include "platform/services/Application.h"
#include "platform/services/Screen.h"
#include "platform/tween/TweenSystem.h"

#include <atomic>
#include <cmath>
#include <filesystem>

#include <unistd.h>

using namespace sk;

namespace sktest {

namespace {

std::shared_ptr<AudioClip> tone(const std::string& name, float seconds) {
    // The length is counted at 48000 samples a second: 0.5 s gives 24000.
    std::vector<float> samples(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2f * std::sin(static_cast<float>(i) * 0.05f);
    }
    return AudioClip::fromSamples(name, std::move(samples), 1);
}

std::shared_ptr<Texture> plain(const std::string& name, Color c) {
    auto t = std::make_shared<Texture>(4, 4);
    t->fill(c);
    t->name = name;
    return t;
}

SceneObject& node(Runtime& rt, const std::string& name, Vec3 pos, SceneObject* parent = nullptr) {
    SceneObject& o = rt.createObject(name, parent);
    o.transform().localPosition = pos;
    return o;
}

/// A quad with a box collider: what the taps hit.
SceneObject& button(Runtime& rt, const std::string& name, Vec3 pos, Vec2 size,
                    SceneObject* parent = nullptr) {
    SceneObject& o = node(rt, name, pos, parent);
    o.transform().localScale = {size.x, size.y, 1};
    o.addComponent<Renderer>([&](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>()); });
    o.addComponent<BoxCollider>();
    return o;
}

Ref<TextMesh> text(Runtime& rt, const std::string& name, Vec3 pos, SceneObject* parent = nullptr) {
    SceneObject& o = node(rt, name, pos, parent);
    return o.addComponent<TextMesh>([](TextMesh& t) { t.characterSize = 3; });
}

SceneObject& spawnTemplate(Runtime& rt, const std::string& name, const RunSceneOptions& options) {
    // Templates are not among the objects the runtime lists: a search for "TrafficCar" finds
    // nothing until a copy has been spawned.
    SceneObject& t = rt.createTemplate(name);
    t.transform().localScale = {4, 8, 1};
    t.addComponent<Renderer>([](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>()); });
    // Without a box, spawned objects cannot touch the player, so a run is not ended by a crash.
    if (options.spawnColliders) {
        t.addComponent<BoxCollider>();
    }
    return t;
}

} // namespace

// Runs at each load of the scene, reloads included, so it builds everything afresh and keeps
// nothing between calls. The controller is made last, since its fields refer to the objects before
// it.
void buildRunScene(Runtime& rt, const RunSceneOptions& options) {
    SceneObject& camObj = node(rt, "MainCamera", {0, -11, -50});
    // The half height of 37 around y -11 puts the view between y -48 and 26. Objects parked above
    // or below the view lie beyond these edges.
    Camera& cam = camObj.addComponent<Camera>([](Camera& c) { c.orthographicSize = 37; });

    // Sounds.
    SceneObject& soundObj = rt.createObject("SoundController");
    AudioSource& shortA = soundObj.addComponent<AudioSource>();
    AudioSource& shortB = soundObj.addComponent<AudioSource>();
    SceneObject& music = rt.createObject("BgSound");
    AudioSource& musicSource = music.addComponent<AudioSource>([](AudioSource& s) {
        s.clip = tone("music", 2);
        s.loop = true;
        s.playOnAwake = true;
        s.volume = 0.4f;
    });
    SceneObject& counting = rt.createObject("CountingSound");
    AudioSource& countingSource = counting.addComponent<AudioSource>([](AudioSource& s) {
        s.clip = tone("counting", 0.5f);
        s.loop = true;
        s.playOnAwake = true;
        s.volume = 0;
    });
    soundObj.addComponent<SoundController>([&](SoundController& s) {
        s.ClickSound = tone("click", 0.05f);
        s.FuelUpSound = tone("fuelUp", 0.3f);
        s.CarHitSound = tone("carHit", 0.7f);
        s.StartRace = tone("startRace", 0.4f);
        // This order is the index that sourcePlaying takes. A second click finds the first source
        // busy and needs the second one.
        s.audioSources = {Ref<AudioSource>(shortA), Ref<AudioSource>(shortB)};
        s.scoreCount = countingSource;
        s.bgSound = musicSource;
    });

    // World.
    auto roadMaterial = std::make_shared<Material>(plain("road", Color::rgb8(60, 60, 60)), "road");
    SceneObject& road = node(rt, "Road", {0, -11, 10});
    road.transform().localScale = {48, 80, 1};
    road.addComponent<Renderer>([&](Renderer& r) { r.setSharedMaterial(roadMaterial); });
    road.addComponent<ScrollingUvs>([](ScrollingUvs& s) { s.setEnabled(false); });
    SceneObject& grass = node(rt, "Grass", {0, -11, 20});
    grass.transform().localScale = {120, 80, 1};
    grass.addComponent<Renderer>([&](Renderer& r) {
        r.setSharedMaterial(std::make_shared<Material>(plain("grass", Color::rgb8(40, 140, 40))));
    });
    grass.addComponent<ScrollingUvs>([](ScrollingUvs& s) { s.setEnabled(false); });

    auto carTexture = plain("car", Color::rgb8(200, 20, 20));
    SceneObject& car = node(rt, "PlayerCar", {3, -18, -2});
    car.transform().localScale = {3.6f, 7, 1};
    car.addComponent<Renderer>([&](Renderer& r) {
        r.setSharedMaterial(std::make_shared<Material>(carTexture, "car"));
        r.setEnabled(false);
    });
    car.addComponent<BoxCollider>();
    SceneObject& pickup = rt.createTemplate("FuelPickup");
    pickup.addComponent<Renderer>([](Renderer& r) { r.setSharedMaterial(std::make_shared<Material>()); });
    car.addComponent<PlayerCarController>([&](PlayerCarController& p) {
        p.limits = options.limits;
        p.topLimits = options.topLimits;
        p.CarDeadTexture = plain("carDead", Color::rgb8(20, 20, 20));
        p.forFuelMoving = pickup;
        // Player control, score and both scrolling surfaces are built disabled and switched on
        // when play begins. Enabled here, they would already run behind the menu.
        p.setEnabled(false);
    });

    std::vector<ObjectRef> traffic;
    for (int i = 0; i < options.traffic; ++i) {
        SceneObject& t = spawnTemplate(rt, "TrafficCar", options);
        t.addComponent<TrafficCarController>();
        t.addComponent<TrafficCarDestroyer>();
        traffic.push_back(t);
    }
    std::vector<ObjectRef> cautions;
    for (int i = 0; i < options.cautions; ++i) {
        SceneObject& c = spawnTemplate(rt, "CautionBlock", options);
        c.addComponent<CautionMovement>();
        c.addComponent<CautionDestroyer>();
        c.addComponent<Rigidbody>([](Rigidbody& b) { b.isKinematic = true; });
        cautions.push_back(c);
    }
    std::vector<ObjectRef> trees;
    for (int i = 0; i < options.trees; ++i) {
        // The number keeps the names apart, while a search for the prefix "Tree" still finds them
        // all.
        SceneObject& t = spawnTemplate(rt, "Tree" + std::to_string(i), options);
        t.addComponent<TreesMovement>();
        trees.push_back(t);
    }

    // In-game display, brought in from above when play begins.
    SceneObject& ingame = node(rt, "InGameUi", {0, 60, 0});
    SceneObject& scoreDisplay = node(rt, "ScoreDisplay", {-11, 22, -20}, &ingame);
    SceneObject& fuelDisplay = node(rt, "FuelDisplay", {11, 22, -20}, &ingame);
    Ref<TextMesh> scoreText = text(rt, "ScoreText", {0, 0, 0}, &scoreDisplay);
    Ref<TextMesh> fuelText = text(rt, "FuelText", {0, 0, 0}, &fuelDisplay);
    SceneObject& scoreObj = rt.createObject("Score");
    scoreObj.addComponent<ScoreIndicater>([&](ScoreIndicater& s) {
        s.ScoreCountText = scoreText;
        s.FuelCountText = fuelText;
        s.setEnabled(false);
    });

    // Count-down.
    std::vector<std::shared_ptr<Texture>> digits;
    for (int i = 0; i < options.countdownFrames; ++i) {
        // The digits are all plain white; tests tell them apart by the texture object, not by its
        // pixels. Each one therefore needs a texture of its own.
        digits.push_back(plain("count" + std::to_string(i), Color::white()));
    }
    auto numberMaterial = std::make_shared<Material>(nullptr, "number");
    SceneObject& number = node(rt, "Number", {0, -5, -25});
    number.transform().localScale = {12, 12, 1};
    number.addComponent<Renderer>([&](Renderer& r) { r.setSharedMaterial(numberMaterial); });
    number.setActive(false);

    // Main menu.
    SceneObject& uiData = rt.createObject("UiData");
    SceneObject& title = node(rt, "Title", {1.295208f, 17.19291f, 1.576329f}, &uiData);
    SceneObject& buttons = node(rt, "Buttons", {0, -11.22771f, 0}, &uiData);
    // The row's centres are 9 apart and the buttons 6 wide, which leaves gaps of 3, so a tap on
    // one centre cannot hit a neighbour.
    SceneObject& more = button(rt, "MoreBtn", {-13.5f, -13, 0}, {6, 6}, &buttons);
    SceneObject& credits = button(rt, "CreditsBtn", {-4.5f, -13, 0}, {6, 6}, &buttons);
    SceneObject& review = button(rt, "ReviewBtn", {4.5f, -13, 0}, {6, 6}, &buttons);
    SceneObject& board = button(rt, "LeaderBoard", {13.5f, -13, 0}, {6, 6}, &buttons);
    SceneObject& privacyBtn = button(rt, "privacyBtn", {-16, -42, -10}, {4, 4}, &uiData);
    SceneObject& playPanel = rt.createObject("PlayPanel");
    SceneObject& startGroup = node(rt, "StartGroup", {0.23f, -12.9443f, -10.23909f}, &playPanel);
    SceneObject& startButton = button(rt, "StartButton", {0, 0, 0}, {14, 14}, &startGroup);
    SceneObject& mainMenu = node(rt, "MainMenu", {0, 0, 0});
    SceneObject& playBtn = node(rt, "PlayHint", {0, -24, -10});

    SceneObject& creditsMenu = node(rt, "CreditsMenu", {-200, 0, 0});
    button(rt, "BackBtn", {0, -20, -10}, {6, 6}, &creditsMenu);

    SceneObject& privacyPrompt = node(rt, "PrivacyPrompt", {0, -8, -30});
    privacyPrompt.setActive(options.privacyPromptShown);

    // Game-over screen: parked by the controller, brought in at game over.
    SceneObject& gameOver = node(rt, "GameOverMenu", {0, 0, -5});
    Ref<TextMesh> finalScore = text(rt, "FinalScore", {0, 4, 0}, &gameOver);
    Ref<TextMesh> bestScore = text(rt, "BestScore", {0, -6, 0}, &gameOver);
    SceneObject& badge = node(rt, "NewBest", {10, 12, 0}, &gameOver);
    badge.setActive(false);
    SceneObject& badgeArt = node(rt, "NewBestArt", {0, 0, 0}, &badge);
    badgeArt.transform().localScale = {8, 4, 1};
    SceneObject& playAgainGroup = node(rt, "PlayAgainGroup", {0, -60, -2}, &gameOver);
    button(rt, "Playagain", {0, -5, 0}, {14, 5}, &playAgainGroup);
    button(rt, "ExitBtn", {0, -13, 0}, {6, 5}, &playAgainGroup);
    gameOver.setActive(false);

    SceneObject& gcObj = rt.createObject(std::string(GameController::ObjectName));
    gcObj.addComponent<GameController>([&](GameController& g) {
        g.TrafficCars = traffic;
        g.MainCam = cam;
        g.ScoreDeAcetive = scoreDisplay;
        g.FuelDeAcetive = fuelDisplay;
        g.playGame = playPanel;
        g.PlayAgain = playAgainGroup;
        g.finalScoreText = finalScore;
        g.bestScoreText = bestScore;
        g.GameOverMenu = gameOver;
        g.CreditsMenu = creditsMenu;
        g.Buttons = buttons;
        // Two fields with similar names: StartButton is the group that slides with the menu,
        // startButtonObj the button inside it, which pulses and takes the taps. Swapped, the pulse
        // would scale the group.
        g.StartButton = startGroup;
        g.Trees = trees;
        g.Cautions = cautions;
        g.newBestscore = badge;
        g.NumberTextrues = digits;
        g.NumberMaterial = numberMaterial;
        g.animationSpeed = options.animationSpeed;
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
        g.NewBestScoreObj = badgeArt;
        g.mainmenu = mainMenu;
        g.playbtn = playBtn;
        g.privacy_policy_prompt = privacyPrompt;
        g.ui_data = uiData;
        g.privacy_btn = privacyBtn;
    });
}

GameFixture::GameFixture() {
    // The process id keeps test programs that run side by side apart, and the counter keeps
    // fixtures within one process apart, so no test reads another's data.
    static std::atomic<int> counter{0};
    dataFolder = (std::filesystem::temp_directory_path() /
                  ("skarvel-gameplay-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                     .string();
    std::filesystem::create_directories(dataFolder);

    // Settings from the machine's environment must not change a result, and a test must not open
    // pages in a browser.
    rt.settings().useEnvironment(false);
    rt.settings().set("app.open-urls", "false");
    rt.addSystem<TweenSystem>(rt);
    rt.addSystem<PhysicsSystem>(rt);
    rt.addSystem<RenderSystem>(rt).setDrawingEnabled(false);
    // The fixture and the runtime share this store, so a value that a test writes before the load
    // is what the controller reads at start.
    prefs = std::make_shared<CountingPrefs>();
    rt.setService<PreferenceStore>(prefs);
    rt.setService<Screen>(std::make_shared<Screen>(rt));
    rt.setService<Application>(std::make_shared<Application>(rt));
    activity = installDesktopActivity(rt, dataFolder);
    rt.setInputSource(&input);

    unit = std::make_shared<FakeUnitSdk>();
    // The adapter registry is static and not part of the runtime, so each fixture puts its own
    // fake there. With it as the sole entry in both priority lists below, the ad calls can be
    // counted on `unit`.
    AdEngine::sdkAdapters.add(SdkId::UnitSdk, unit);
    // Disabled: its awake makes it the instance; its start (configuration requests) never runs.
    SceneObject& ads = rt.createObject("AdEngine");
    ads.addComponent<AdEngine>([](AdEngine& e) {
        e.bannerPriority = {SdkId::UnitSdk};
        e.fulladPriority = {SdkId::UnitSdk};
        e.setEnabled(false);
    });
    // Without this the ad engine would go with the old scene when loadRun or the play-again button
    // loads a new one.
    rt.dontDestroyOnLoad(ads);
    rt.onSceneLoaded([this](const std::string&) { ++sceneLoads; });
}

GameFixture::~GameFixture() {
    // The runtime holds a plain pointer to the fixture's input, so it is taken back before the
    // members are destroyed.
    rt.setInputSource(nullptr);
    std::error_code ec;
    // The error code keeps a failed clean-up from throwing out of the destructor, which would end
    // the whole test program.
    std::filesystem::remove_all(dataFolder, ec);
}

void GameFixture::loadRun(RunSceneOptions o) {
    // Kept in a member because the scene function reads the options at each load: a reload from
    // the play-again button builds the same scene again. A later loadRun replaces them.
    options = o;
    rt.registerScene(std::string(GameController::SceneName),
                     [this](Runtime& r) { buildRunScene(r, options); });
    rt.loadSceneNow(GameController::SceneName);
}

void GameFixture::frames(int count, float dt) {
    for (int i = 0; i < count; ++i) {
        rt.step(dt);
    }
}

void GameFixture::tapAt(Vec2 pixels) {
    // Press and release are queued as two actions and two frames are stepped for them, so the tap
    // has been handled when this returns. The position is captured by value because the actions
    // run later.
    input.actions.push_back([pixels](InputState& s) { s.setPointer(true, pixels); });
    input.actions.push_back([pixels](InputState& s) { s.setPointer(false, pixels); });
    frames(2);
}

void GameFixture::tap(const SceneObject& obj) {
    // Uses the object's position at this moment. An object that is parked outside the view or
    // hidden is not hit, and a collider in front of it takes the tap instead, so slides have to
    // end first.
    const Vec3 p = gc().MainCam->worldToScreenPoint(obj.transform().position());
    tapAt({p.x, p.y});
}

void GameFixture::startRun() {
    tap(named("StartButton"));
    // Stops as soon as play begins; 600 frames are the limit for a count-down that does not end.
    for (int i = 0; i < 600 && !gc().startGameFlag(); ++i) {
        frames(1);
    }
    // A failed ASSERT leaves this helper only; the calling test goes on, so its own checks still
    // run after it.
    ASSERT_TRUE(gc().startGameFlag());
    frames(1); // the components switched on by play run their start
}

GameController& GameFixture::gc() {
    return named(std::string(GameController::ObjectName)).requireComponent<GameController>();
}

// Returns the first object with exactly this name, inactive ones included, and throws when there
// is none. Spawned copies share names, so objectsNamed suits them better.
SceneObject& GameFixture::named(const std::string& name) {
    for (SceneObject* o : rt.objects()) {
        if (o->name() == name) {
            return *o;
        }
    }
    throw std::runtime_error("no object named " + name);
}

// Matches by prefix, so a short one can catch more than meant: "Score" also finds "ScoreDisplay"
// and "ScoreText". The pointers hold only until the objects are destroyed.
std::vector<SceneObject*> GameFixture::objectsNamed(const std::string& prefix) {
    std::vector<SceneObject*> out;
    for (SceneObject* o : rt.objects()) {
        if (o->name().starts_with(prefix)) {
            out.push_back(o);
        }
    }
    return out;
}

bool GameFixture::sourcePlaying(int index) {
    return SoundController::Static->audioSources.at(static_cast<size_t>(index))->isPlaying();
}

// Keeps the order of the calls and skips other methods. Each entry joins the first two arguments,
// as in "77/Best Score"; a submission with fewer than two throws.
std::vector<std::string> submittedScores(const DesktopActivity& activity) {
    std::vector<std::string> out;
    for (const auto& call : activity.calls()) {
        if (call.method == "submitScoreOnGBoard") {
            out.push_back(call.args.at(0) + "/" + call.args.at(1));
        }
    }
    return out;
}

} // namespace sktest
