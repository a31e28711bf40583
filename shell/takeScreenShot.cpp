#include "shell/takeScreenShot.h"

#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"
#include "platform/services/Screen.h"
#include "shell/PrefsKeys.h"

namespace sk {

void takeScreenShot::update() {
    if (!PrefsKeys::developerKeysOn(settings()) || !input().keyDown(Key::G)) {
        return;
    }
    Screen& screen = runtime().service<Screen>();
    screen.SetResolution(640, 1136, false);
    resolution = std::to_string(screen.width()) + "X" + std::to_string(screen.height());
    PreferenceStore& prefs = PrefsKeys::store(runtime());
    const int n = PrefsKeys::number.get(prefs);
    const std::string file = "ScreenShot-" + resolution + "-" + std::to_string(n) + ".png";
    const std::string path = runtime().service<Application>().dataPath() + "/" + file;
    // Encoding the PNG takes longer than a frame: the pixels are copied here and written off the main
    // thread; a failure to write is logged a frame or so later.
    runtime().system<RenderSystem>().capturePngLater(path);
    PrefsKeys::number.set(prefs, PrefsKeys::number.get(prefs) + 1);
    log().write("takenShot with " + resolution);
}

} // namespace sk
