// skarvel: opens the game in a window where there is a display, and runs it headless otherwise
// (or with --headless).

#include "ads/engine/AdTrace.h"
#include "app/AssetFolder.h"
#include "app/CommandLine.h"
#include "app/Desktop.h"
#include "app/Engine.h"
#include "app/Headless.h"
#include "app/PageSettings.h"
#include "app/ReplayRun.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/audio/WavFileOutput.h"
#include "platform/core/Error.h"
#include "platform/core/FreedMemory.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    sk::returnLargeFreedBlocks(); // cached pictures freed while the game runs go back to the system
    sk::declareEverySetting();
    sk::Settings pre; // only to separate --set pairs from the options; the runtime reads its own copy
    std::vector<std::string> rest = pre.parseArgs(argc, argv);
    std::string error;
    sk::app::CommandLine cl = sk::app::CommandLine::parse(rest, error);
    if (!error.empty() || cl.help) {
        std::fprintf(cl.help ? stdout : stderr, "%s%s%s", error.empty() ? "" : "skarvel: ", error.c_str(),
                     error.empty() ? "" : "\n");
        std::fputs(cl.help ? sk::app::CommandLine::helpText().c_str() : sk::app::CommandLine::usage(),
                   cl.help ? stdout : stderr);
        return cl.help ? 0 : 2;
    }
    const bool headless = cl.headless || !sk::app::displayAvailable();
    if (!cl.replayFile.empty()) {
        return sk::app::runReplay(cl, headless);
    }

    sk::RuntimeOptions options;
    options.seed = cl.launchSeed(headless);
    options.screenWidth = cl.width;
    options.screenHeight = cl.height;
    sk::Runtime rt(options);
    rt.settings().parseArgs(argc, argv);
    if (const std::string bad = sk::app::checkSettings(rt.settings()); !bad.empty()) {
        std::fprintf(stderr, "skarvel: %s\n", bad.c_str());
        return 2;
    }
    sk::app::useAssetFolder(rt.settings());
    cl.inputScript = sk::app::resolveAsset(rt.settings(), cl.inputScript);

    try {
        // A WAV file that cannot be created is refused like any bad argument.
        sk::app::EngineConfig config;
        if (headless) {
            if (!cl.audioOut.empty()) {
                config.audio = std::make_unique<sk::WavFileOutput>(cl.audioOut);
            }
        } else {
            config.audio = std::make_unique<sk::SdlAudioOutput>(&rt.log());
        }
        sk::app::installEngine(rt, std::move(config));
        // The ad layer is recorded only when something will show or write the record.
        if (!cl.adsReport.empty() || rt.settings().getBool("ads.inspector")) {
            sk::installAdTrace(rt);
        }
        const std::string first = sk::app::registerScenes(rt);
        rt.loadSceneNow(cl.startScene.empty() ? first : cl.startScene);
    } catch (const sk::EngineError& e) {
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return 2;
    }
    return headless ? sk::app::runHeadless(rt, cl) : sk::app::runDesktop(rt, cl);
}
