/*
 * Steps the runtime up to a given number of frames with scripted input, then reports on the run. A
 * script that cannot be loaded or a capture folder that cannot be created ends it with status 2
 * before the first step. Each pass of the loop steps a frame, applies a pending resolution and
 * writes a picture if one is due.
 */
#include "app/Headless.h"

#include "ads/inspector/AdsReport.h"
#include "app/Engine.h"
#include "app/InputScript.h"
#include "app/Summary.h"
#include "platform/audio/AudioOutput.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Screen.h"

#include <cstdio>
#include <filesystem>

namespace sk::app {

int runHeadless(Runtime& rt, const CommandLine& cl) {
    ScriptedInput script;
    if (!loadInputScript(cl, script)) {
        return 2;
    }
    rt.setInputSource(&script);
    if (!cl.captureDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cl.captureDir, ec);
        if (ec) {
            std::fprintf(stderr, "skarvel: cannot create %s: %s\n", cl.captureDir.c_str(),
                         ec.message().c_str());
            return 2;
        }
    }
    int captured = 0;
    int64_t frame = 0;
    for (; frame < cl.frames && !rt.quitRequested(); ++frame) {
        rt.step(cl.frameTime);
        rt.betweenFrames();
        // A requested resolution takes effect between frames, as on a device.
        if (Screen* screen = rt.findService<Screen>()) {
            int w = 0, h = 0;
            bool fullscreen = false;
            if (screen->takePendingResolution(w, h, fullscreen)) {
                rt.setScreenSize(w, h);
            }
        }
        // Frames are numbered from one here: with captureEvery at 30, the first picture is
        // frame-000030.png, written after the thirtieth step.
        if (!cl.captureDir.empty() && (frame + 1) % cl.captureEvery == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(frame) + 1);
            if (rt.system<RenderSystem>().capturePng(cl.captureDir + name)) {
                ++captured;
            }
        }
    }
    std::printf("%s\n", summaryLine(rt, frame, captured).c_str());
    if (!cl.adsReport.empty() && !writeAdsReport(rt, cl.adsReport)) {
        std::fprintf(stderr, "skarvel: cannot write %s\n", cl.adsReport.c_str());
        rt.setInputSource(nullptr);
        return 2;
    }
    // The runtime was given a pointer to the local script, so it is detached before the script
    // goes out of scope.
    rt.setInputSource(nullptr);
    return 0;
}

} // namespace sk::app
