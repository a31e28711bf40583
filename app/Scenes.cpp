#include "app/DemoScene.h"
#include "app/Engine.h"

namespace sk::app {

std::string registerScenes(Runtime& rt) {
    registerDemoScene(rt);
    return "Demo";
}

} // namespace sk::app
