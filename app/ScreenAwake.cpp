/*
 * Derives the wake state afresh on each call from the screen's sleep time-out and the game
 * controller; without either service or controller the answer is no.
 */
#include "app/ScreenAwake.h"

#include "gameplay/GameController.h"
#include "gameplay/PlayerCarController.h"
#include "platform/services/Screen.h"

namespace sk::app {

bool screenMustStayOn(const Runtime& rt) {
    const Screen* screen = rt.findService<Screen>();
    return screen && screen->sleepTimeout == Screen::NeverSleep;
}

bool runInPlay(const Runtime& rt) {
    const SceneObject* o = rt.find(GameController::ObjectName);
    const GameController* g = o ? o->getComponent<GameController>() : nullptr;
    if (!g || !g->started() || g->gameOverShown()) {
        return false;
    }
    // isAnimate is enough by itself; isDead matters only once it is off.
    return g->isAnimate || (g->startGameFlag() && !PlayerCarController::isDead);
}

bool wantWakeLock(const Runtime& rt) {
    return screenMustStayOn(rt) && runInPlay(rt);
}

} // namespace sk::app
