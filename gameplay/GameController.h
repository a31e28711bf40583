#pragma once
// The run controller of the game scene "Tarrowind": it parks and brings in the screens, pulses the
// start button, runs the count-down, starts the spawn timers, switches on the car, the counters and
// the scrolling road when play begins, dispatches the menu taps by the name of the object hit, and
// ends the run (OnGameOver). The object carrying it is named "GameController"; the car and the score
// counter find it by that name.
//
// Panels over the menu (the credits panel, the privacy prompt) hide the main menu while they are up,
// so nothing of it is drawn over them or takes a tap; the back key leaves such a panel as its own back
// or close control does.
//
// The menu reaches the app shell from here too: the back key on the main menu raises the shell
// overlay's exit prompt (corvalith_engine::is_show_prompt) and the prompt's back choice hands the menu
// back (corvalith_engine::is_active_menu, taken on the next frame); the P key deletes every stored
// preference; "LeaderBoard" signs in or shows the leaderboards and "ReviewBtn" shares the store page,
// both through the host activity.
//
// Every new run is a fresh load of the scene: nothing here resets a finished run in place. The
// scene sets every public field; the spawn templates, textures and objects are checked references,
// so a missing one ends the handler that uses it with a logged error.

#include "platform/core/Settings.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/WorldTap.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/TextMesh.h"
#include "platform/render/Texture.h"
#include "platform/scene/Component.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

class GameController : public Component {
    SK_COMPONENT(GameController)

    /// Name of the object that carries this component.
    static constexpr std::string_view ObjectName = "GameController";
    /// Name of the game scene, loaded again by the play-again button.
    static constexpr std::string_view SceneName = "Tarrowind";
    /// Start of the share message; the store page's address follows it directly.
    static constexpr std::string_view ShareText = " check it out 'Skarvel' -";

    /// The share message of the review button for these settings (store.host, app.package-id).
    static std::string shareMessage(const Settings& settings);

    std::vector<ObjectRef> TrafficCars;
    int TrafficCarCount = 0;
    Ref<Camera> MainCam;
    std::string hitObjName;
    ObjectRef ScoreDeAcetive;
    ObjectRef FuelDeAcetive;
    ObjectRef playGame;
    ObjectRef PlayAgain;
    Ref<TextMesh> finalScoreText;
    Ref<TextMesh> bestScoreText;
    ObjectRef GameOverMenu;
    ObjectRef CreditsMenu;
    ObjectRef Buttons;
    ObjectRef StartButton;
    std::vector<ObjectRef> Trees;
    std::vector<ObjectRef> Cautions;
    ObjectRef newBestscore;
    std::vector<std::shared_ptr<Texture>> NumberTextrues;
    std::shared_ptr<Material> NumberMaterial;
    float textureCount = 0;
    float animationSpeed = 0;
    ObjectRef Number;
    ObjectRef More;
    ObjectRef Credits;
    ObjectRef Review;
    ObjectRef ScoreBoard;
    bool isAnimate = false;
    ObjectRef ingameUi;
    ObjectRef scoreObj;
    ObjectRef roadObj;
    ObjectRef grassObj;
    ObjectRef startButtonObj;
    ObjectRef tittleObj;
    ObjectRef PlayerCarObj;
    ObjectRef BgSoundObj;
    ObjectRef NewBestScoreObj;
    ObjectRef mainmenu;
    ObjectRef playbtn;
    ObjectRef privacy_policy_prompt;
    ObjectRef ui_data;
    ObjectRef privacy_btn;

    void start() override;
    void update() override;

    /// Switches on the road and grass scrollers, the score counter and the car; play is under way.
    void PlayGame();
    /// Ends the run: banner and interstitial, music off, game-over screen, count-up, best score. Only
    /// the first call of a run acts: a traffic car reversing into the car after an empty tank ends
    /// nothing a second time.
    void OnGameOver();
    /// Count-up update: shows the value, rounded, on the final score text.
    void showScore(float incrementValue);
    /// Count-up start: the counting sound becomes audible.
    void playCountingSound();
    /// Count-up end: the counting sound falls silent.
    void stopCountingSound();

    // Read-only views of the private run state (tests, tools).
    bool startGameFlag() const { return startGame; }
    int lastCountValue() const { return lastCount; }
    bool isLoginValue() const { return is_login; }
    bool gameOverShown() const { return gameOverDone; }
    /// What ended the run: "car" (a traffic car), "caution" (a caution sign) or "fuel" (an empty tank);
    /// empty while it goes on.
    const std::string& runEndedBy() const { return m_endedBy; }
    /// Notes what is about to end the run; only the first cause of a run is kept.
    void noteRunEnd(const char* cause) {
        if (m_endedBy.empty() && !gameOverDone) {
            m_endedBy = cause;
        }
    }
    const RaycastHit& lastHit() const { return hitObj; }

    SK_NAMED_METHODS(SK_METHOD(GameController, CreateNewTrafficCar),
                     SK_METHOD(GameController, CreateNewCaution),
                     SK_METHOD(GameController, CreateNewSideTree), SK_METHOD_F(GameController, showScore),
                     SK_METHOD(GameController, playCountingSound),
                     SK_METHOD(GameController, stopCountingSound), SK_METHOD(GameController, privacy_open),
                     SK_METHOD(GameController, privacy_close), SK_METHOD(GameController, privacy_withdraw))

private:
    std::string m_endedBy;

    /// Starts the two repeating spawn timers.
    void StartGame();
    /// One step of the count-down; the last frame index begins play.
    void TextureChangeForNumbers();
    /// Brings in the in-game display, begins play and turns the music up.
    void StartGamePlay();
    /// Submits the stored best score to the leaderboard through the host activity.
    void LeaderBoard();

    // Spawning, started by name from the timers (CreateNewSideTree is only offered by name).
    void CreateNewTrafficCar();
    void CreateNewCaution();
    void CreateNewSideTree();

    void privacy_open();
    void privacy_close();
    /// The privacy panel's withdraw button: the consent goes back to pending (the next launch asks
    /// again), the ad engine stops posting and showing ads, and the panel closes.
    void privacy_withdraw();

    /// Frame step 1: the exit prompt's back choice brings the banner, the main menu and the play button
    /// back.
    void returnFromExitPrompt();
    /// Frame step 2: the back key released on the main menu raises the exit prompt.
    void backKey();
    /// Frame step 4: the P key deletes every stored preference.
    void developerReset();
    /// Frame step 5: on a pointer released over the object it was pressed over (ray-cast from MainCam),
    /// acts on that object's name.
    void handleTap();
    void dispatchTap(std::string_view name);
    /// Whether a button may act in the state the menu is in (only what is on screen for it).
    bool tapAllowed(std::string_view name) const;
    void onCreditsBtn();
    void onMoreBtn();
    void onBackBtn();
    void onStartButton();
    void onPlayagain();
    void onExitBtn();
    void onPrivacyBtn();
    void onLeaderBoard();
    void onReviewBtn();
    /// The five moves shared by the credits and more buttons.
    void slideToCredits();

    RaycastHit hitObj{};
    WorldTap m_tap; ///< the press that a release must match
    bool startGame = false;
    bool is_login = false;
    int lastCount = 0;
    bool gameOverDone = false;
    bool creditsShown = false; ///< the credits panel is in (or sliding in), until its back button
};

} // namespace sk
