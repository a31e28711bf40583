/*
 * Registers the scenes with the runtime and makes the splash scene the starting one.
 */
#include "app/DemoScene.h"
#include "app/Engine.h"
#include "scenes/Splash.h"
#include "scenes/Tarrowind.h"

namespace sk::app {

std::string registerScenes(Runtime& rt) {
    registerSplash(rt);
    registerTarrowind(rt);
    registerDemoScene(rt);
    return kSplashScene;
}

} // namespace sk::app
