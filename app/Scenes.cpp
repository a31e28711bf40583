#include "app/DemoScene.h"
#include "app/Engine.h"
#include "scenes/Splash.h"

namespace sk::app {

std::string registerScenes(Runtime& rt) {
    registerSplash(rt);
    registerDemoScene(rt);
    return kSplashScene;
}

} // namespace sk::app
