#include "gameplay/GameController.h"

#include "ads/engine/AdEngine.h"
#include "gameplay/Checked.h"
#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "gameplay/ScrollingUvs.h"
#include "gameplay/SoundController.h"
#include "platform/audio/AudioSource.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Runtime.h"
#include "platform/services/Application.h"
#include "platform/services/Screen.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UiSystem.h"
#include "shell/NativeActivityBridge.h"
#include "shell/PrefsKeys.h"
#include "shell/StorePage.h"
#include "shell/corvalith_engine.h"

#include <string>

namespace sk {

namespace {
/// Tween settings; the package's default easing is ease-out exponential.
TweenParams over(float time, Ease ease = Ease::EaseOutExpo, float delay = 0) {
    TweenParams p;
    p.time = time;
    p.ease = ease;
    p.delay = delay;
    return p;
}
} // namespace

// Start-up and frame ---------------------------------------------------------------------------------

void GameController::start() {
    // The game-over screen waits outside the view until the run ends.
    GameOverMenu->transform().translate({150, 0, 0});
    startGame = false;
    // Pulses until the scene goes away.
    TweenParams pulse = over(0.9f, Ease::EaseOutSine);
    pulse.loop = LoopType::PingPong;
    tween::punchScale(startButtonObj, {2, 2, 0}, pulse);
    mainmenu->setActive(true);
    playbtn->setActive(true);
    LeaderBoard();
    AdEngine::_instance->HideAds();
    privacy_policy_prompt->setActive(false);
}

void GameController::update() {
    returnFromExitPrompt();
    backKey();
    if (isAnimate) {
        TextureChangeForNumbers();
    }
    developerReset();
    handleTap();
}

// The menu's hooks into the app shell ---------------------------------------------------------------

void GameController::returnFromExitPrompt() {
    if (!corvalith_engine::is_active_menu) {
        return;
    }
    AdEngine::_instance->UnHideAds();
    corvalith_engine::is_active_menu = false;
    mainmenu->setActive(true);
    playbtn->setActive(true);
}

void GameController::backKey() {
    if (!input().keyUp(Key::Escape)) {
        return;
    }
    // On a panel over the menu the back key leaves the panel, as its own back or close control does.
    if (privacy_policy_prompt->activeSelf()) {
        privacy_close();
        return;
    }
    if (creditsShown) {
        onBackBtn();
        return;
    }
    // The main menu is hidden during the count-down, in play, at game over and under the exit prompt:
    // there the back key does nothing here.
    if (!mainmenu->activeInHierarchy()) {
        return;
    }
    AdEngine::_instance->HideAds();
    corvalith_engine::is_show_prompt = true;
    mainmenu->setActive(false);
    playbtn->setActive(false);
}

void GameController::developerReset() {
    if (!PrefsKeys::developerKeysOn(settings()) || !input().keyDown(Key::P)) {
        return;
    }
    PreferenceStore& prefs = PrefsKeys::store(runtime());
    PrefsKeys::deleteAll(prefs);
    // What the screen shows from the store follows it at once: the menu's best score and coin total,
    // and the device's own leaderboard, which would otherwise keep the deleted best.
    if (SceneObject* best = runtime().find("MenuBest")) {
        if (TextMesh* text = best->getComponent<TextMesh>()) {
            text->text = "BEST  " + std::to_string(PrefsKeys::bestScore.get(prefs));
        }
    }
    if (SceneObject* coins = runtime().find("homeCoinsLbl")) {
        if (UiLabel* label = coins->getComponent<UiLabel>()) {
            label->text = std::to_string(PrefsKeys::Total_money.get(prefs));
        }
    }
    if (DesktopActivity* activity = runtime().findService<DesktopActivity>()) {
        activity->clearLeaderboard();
    }
}

std::string GameController::shareMessage(const Settings& settings) {
    return std::string(ShareText) + storePageUrl(settings);
}

// Count-down and play ----------------------------------------------------------------------------------

void GameController::StartGame() {
    invokeRepeating("CreateNewTrafficCar", 1.0f, 1.5f);
    invokeRepeating("CreateNewCaution", 30.0f, 20.0f);
}

void GameController::TextureChangeForNumbers() {
    const auto rounded = [this] { return roundToEven(textureCount); };
    const int frames = static_cast<int>(NumberTextrues.size());
    if (rounded() >= frames - 1) {
        Number->setActive(false);
        isAnimate = false;
        StartGamePlay();
    }
    if (lastCount != rounded()) {
        tween::punchScale(Number, {2, 2, 0}, over(0.9f, Ease::EaseInBack));
        lastCount = rounded();
    }
    Material& material = gameplay::need(NumberMaterial, "GameController.NumberMaterial");
    if (rounded() >= 0 && rounded() < frames) {
        material.setMainTexture(NumberTextrues[static_cast<size_t>(rounded())]);
    }
    textureCount += animationSpeed * time().deltaTime;
}

void GameController::StartGamePlay() {
    tween::moveTo(ingameUi, {0, 0, 0}, over(0.5f, Ease::EaseInOutBounce));
    PlayGame();
    SoundController::Static->bgSound->volume = 1;
}

void GameController::PlayGame() {
    roadObj->requireComponent<ScrollingUvs>().setEnabled(true);
    scoreObj->requireComponent<ScoreIndicater>().setEnabled(true);
    grassObj->requireComponent<ScrollingUvs>().setEnabled(true);
    PlayerCarObj->requireComponent<PlayerCarController>().setEnabled(true);
    startGame = true;
}

// Taps -------------------------------------------------------------------------------------------------

void GameController::handleTap() {
    const InputState& in = input();
    if (in.pointerPressed() || in.pointerReleased()) {
        // The exit prompt covers the whole screen and takes its own taps, and a widget button (the
        // reward offer, a prompt or the dimming around it) takes the presses and releases made on it:
        // neither is a touch on the world behind it.
        const UiSystem* ui = runtime().findSystem<UiSystem>();
        if (corvalith_engine::is_show_prompt || (ui && ui->pointerOnButton())) {
            m_tap.cancel();
            return;
        }
    }
    if (in.pointerReleased()) {
        hitObjName = "";
    }
    // A button acts only when the pointer is pressed and released on it: a swipe that ends on the start
    // button starts no run. A point in the bars outside the camera's viewport gives a ray that hits
    // nothing: the menu buttons parked below the view must not be reached from there.
    const auto underPointer = [&](RaycastHit& hit) {
        return runtime().system<PhysicsSystem>().raycast(MainCam->screenPointToRay(in.pointerPosition), hit);
    };
    if (m_tap.step(in, underPointer, hitObj)) {
        hitObjName = hitObj.object->name();
    }
    if (in.pointerReleased()) {
        dispatchTap(hitObjName);
    }
}

void GameController::dispatchTap(std::string_view name) {
    struct Row {
        std::string_view name;
        void (GameController::*action)();
    };
    // Names are compared whole and case-sensitively.
    static constexpr Row rows[] = {
        {"CreditsBtn", &GameController::onCreditsBtn}, {"MoreBtn", &GameController::onMoreBtn},
        {"BackBtn", &GameController::onBackBtn},       {"StartButton", &GameController::onStartButton},
        {"Playagain", &GameController::onPlayagain},   {"ExitBtn", &GameController::onExitBtn},
        {"privacyBtn", &GameController::onPrivacyBtn}, {"LeaderBoard", &GameController::onLeaderBoard},
        {"ReviewBtn", &GameController::onReviewBtn},
    };
    if (!tapAllowed(name)) {
        return;
    }
    for (const Row& row : rows) {
        if (row.name == name) {
            (this->*row.action)();
            return;
        }
    }
}

bool GameController::tapAllowed(std::string_view name) const {
    // Buttons that are on their way out of the view still take rays: the menu's buttons slide away in
    // 0.2 s once the count-down begins, the start button in 1 s once the credits slide in. A tap on one
    // of them then would open the credits over a run (whose back button then brings the whole menu
    // back over it), or start a run under the credits panel, where the back key no longer closes it.
    if (gameOverDone) {
        return name == "Playagain" || name == "ExitBtn";
    }
    if (isAnimate || startGame) {
        return false; // the count-down and the run take no menu taps
    }
    if (creditsShown) {
        return name == "BackBtn";
    }
    return true;
}

void GameController::slideToCredits() {
    tween::moveTo(tittleObj, {200, 0, 0}, over(0.5f));
    tween::moveTo(playGame, {200, 0, 0}, over(1));
    tween::moveTo(CreditsMenu, {0, 0, 0}, over(1));
    tween::moveTo(Buttons, {200, 0, 0}, over(1));
    tween::moveTo(StartButton, {200, 0, 0}, over(1));
    // Only once the panel is on its way in: a move that failed leaves the menu as it was.
    creditsShown = true;
}

void GameController::onCreditsBtn() {
    SoundController::Static->PlayClickSound();
    slideToCredits();
    // What the main menu holds (the privacy button, the best score, the reward offer and the coin
    // total) would stay over the credits panel, the offer still taking taps: it goes, as with the more
    // button, and the back button brings it back.
    mainmenu->setActive(false);
    playbtn->setActive(false);
}

void GameController::onMoreBtn() {
    SoundController::Static->PlayClickSound();
    SoundController::Static->PlayClickSound();
    slideToCredits();
    mainmenu->setActive(false);
    playbtn->setActive(false);
}

void GameController::onBackBtn() {
    creditsShown = false;
    privacy_btn->setActive(true);
    SoundController::Static->PlayClickSound();
    tween::moveTo(tittleObj, {1.295208f, 17.19291f, 1.576329f}, over(0.5f));
    tween::moveTo(playGame, {0, 0, 0}, over(1));
    tween::moveTo(Buttons, {0, -11.22771f, 0}, over(1));
    tween::moveTo(StartButton, {0.23f, -12.9443f, -10.23909f}, over(1));
    tween::moveTo(CreditsMenu, {-200, 0, 0}, over(1));
    mainmenu->setActive(true);
    playbtn->setActive(true);
}

void GameController::onStartButton() {
    privacy_btn->setActive(false);
    runtime().service<Screen>().sleepTimeout = Screen::NeverSleep;
    AdEngine::_instance->HideAds();
    tween::moveTo(playGame, {100, -3, 0}, over(1));
    SoundController::Static->PlayClickSound();
    Number->setActive(true);
    isAnimate = true;
    for (const ObjectRef* button : {&More, &Credits, &Review, &ScoreBoard}) {
        tween::moveTo(*button, {-2, -50, 0}, over(0.2f, Ease::EaseInOutBounce));
    }
    tween::moveTo(tittleObj, {2, 80, 0}, over(0.2f, Ease::EaseInOutBounce));
    StartGame();
    mainmenu->setActive(false);
    playbtn->setActive(false);
}

void GameController::onPlayagain() {
    SoundController::Static->PlayClickSound();
    runtime().loadScene(SceneName);
}

void GameController::onExitBtn() {
    SoundController::Static->PlayClickSound();
    runtime().service<Application>().Quit();
}

void GameController::onPrivacyBtn() {
    // The menu goes while the prompt is up, as privacy_open() has it, so none of it is drawn over the
    // prompt or takes a tap; the prompt's close control brings it back (privacy_close()).
    privacy_open();
}

void GameController::onLeaderBoard() {
    SoundController::Static->PlayClickSound();
    NativeActivityBridge bridge = NativeActivityBridge::fromRuntime(runtime());
    is_login = bridge.isLogin();
    if (!is_login) {
        // This tap only starts the sign-in; the leaderboards wait for the next one.
        bridge.onSignInButtonClicked();
        return;
    }
    bridge.onShowLeaderboardsRequested();
}

void GameController::onReviewBtn() {
    SoundController::Static->PlayClickSound();
    NativeActivityBridge::fromRuntime(runtime()).ShareOption(shareMessage(settings()));
}

void GameController::privacy_open() {
    ui_data->setActive(false);
    playGame->setActive(false);
    privacy_policy_prompt->setActive(true);
}

void GameController::privacy_close() {
    privacy_policy_prompt->setActive(false);
    ui_data->setActive(true);
    playGame->setActive(true);
}

void GameController::privacy_withdraw() {
    SoundController::Static->PlayClickSound();
    PrefsKeys::isPrivacyPolicy.set(PrefsKeys::store(runtime()), PrefsKeys::PrivacyPending);
    AdEngine::_instance->consentWithdrawn();
    privacy_close();
}

// Game over --------------------------------------------------------------------------------------------

void GameController::OnGameOver() {
    if (gameOverDone) {
        return;
    }
    gameOverDone = true;
    AdEngine::_instance->UnHideAds();
    runtime().service<Screen>().sleepTimeout = Screen::SystemSetting;
    AdEngine::_instance->fullAd();
    SoundController::Static->bgSound->volume = 0;
    GameOverMenu->setActive(true);
    tween::moveTo(GameOverMenu, {0, 0, -5}, over(1));
    ScoreDeAcetive->setActive(false);
    FuelDeAcetive->setActive(false);
    TweenParams countUp = over(2, Ease::EaseOutExpo, 1);
    countUp.onStart = "playCountingSound";
    countUp.onUpdate = "showScore";
    countUp.onComplete = "stopCountingSound";
    tween::valueTo(objectRef(), 0.0f, static_cast<float>(ScoreIndicater::ScoreCount), countUp);
    // Arrives once the count-up (1 s to 3 s) is over.
    tween::moveLocalTo(PlayAgain, {0, -17, -2}, over(0.5f, Ease::EaseOutExpo, 4));

    BgSoundObj->requireComponent<AudioSource>().setEnabled(false);

    PreferenceStore& prefs = PrefsKeys::store(runtime());
    if (PrefsKeys::bestScore.get(prefs) < ScoreIndicater::ScoreCount) {
        newBestscore->setActive(true);
        tween::punchScale(NewBestScoreObj, {1, 1, 0}, over(1, Ease::EaseInBack));
        PrefsKeys::bestScore.set(prefs, ScoreIndicater::ScoreCount);
    }
    bestScoreText->text = std::to_string(PrefsKeys::bestScore.get(prefs));
    LeaderBoard();
}

void GameController::showScore(float incrementValue) {
    finalScoreText->text = std::to_string(roundToEven(incrementValue));
}

void GameController::playCountingSound() {
    SoundController::Static->scoreCount->volume = 1;
}

void GameController::stopCountingSound() {
    SoundController::Static->scoreCount->volume = 0;
}

void GameController::LeaderBoard() {
    const int best = PrefsKeys::bestScore.get(PrefsKeys::store(runtime()));
    NativeActivityBridge::fromRuntime(runtime()).submitScoreOnGBoard(best, "Best Score");
}

// Spawning ---------------------------------------------------------------------------------------------

void GameController::CreateNewTrafficCar() {
    if (!startGame || PlayerCarController::isDead) {
        return;
    }
    const int pick = random().range(0, static_cast<int>(TrafficCars.size()));
    const ObjectRef& original = gameplay::entry(TrafficCars, pick, "GameController.TrafficCars");
    const int lane = random().range(-4, 5);
    runtime().instantiate(original, {static_cast<float>(lane * 5), 30, -2});
    ++TrafficCarCount;
}

void GameController::CreateNewCaution() {
    if (!startGame || PlayerCarController::isDead) {
        return;
    }
    const int pick = random().range(0, static_cast<int>(Cautions.size()));
    const ObjectRef& original = gameplay::entry(Cautions, pick, "GameController.Cautions");
    const int lane = random().range(-4, 4);
    runtime().instantiate(original, {static_cast<float>(lane * 5), 30, -2});
}

void GameController::CreateNewSideTree() {
    if (!startGame || PlayerCarController::isDead) {
        return;
    }
    // Every template but the last; with a single template, that one.
    const int choices = static_cast<int>(Trees.size()) - 1;
    const ObjectRef& left = gameplay::entry(Trees, random().range(0, choices), "GameController.Trees");
    const int leftX = random().range(-45, -35);
    runtime().instantiate(left, {static_cast<float>(leftX), 30, -12});
    const ObjectRef& right = gameplay::entry(Trees, random().range(0, choices), "GameController.Trees");
    const int rightX = random().range(38, 45);
    const int rightY = random().range(28, 45);
    runtime().instantiate(right, {static_cast<float>(rightX), static_cast<float>(rightY), -12});
}

} // namespace sk
