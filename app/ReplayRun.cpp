/*
 * Opens a recording, builds a simulation from its header and lets a ReplayPlayer drive it, through
 * runDesktop in a window or in a bare step loop. The player is attached before the first frame,
 * and its verdict at the end becomes the printed line and the exit code.
 */
#include "app/ReplayRun.h"

#include "app/Desktop.h"
#include "app/Headless.h"
#include "platform/audio/SdlAudioOutput.h"
#include "platform/audio/WavFileOutput.h"
#include "platform/core/Error.h"
#include "replay/ReplayStore.h"
#include "replay/Simulation.h"

#include <cstdio>

namespace sk::app {

int runReplay(const CommandLine& cl, bool headless) {
    std::string why;
    const std::optional<std::vector<std::uint8_t>> bytes = replay::readReplayFile(cl.replayFile, &why);
    if (!bytes) {
        std::fprintf(stderr, "replay: cannot read %s: %s\n", cl.replayFile.c_str(), why.c_str());
        return 2;
    }
    replay::VerifyResult refusal;
    // A replay holds at most an hour of play after at most an hour in the menu.
    std::optional<replay::ReplayData> data = replay::openReplay(*bytes, 2ull * replay::kMaxFrames, refusal);
    if (!data) {
        std::fprintf(stderr, "%s\n", refusal.message.c_str());
        return 2;
    }
    const bool capture = headless && !cl.captureDir.empty();
    if (capture && !makeCaptureFolder(cl.captureDir)) {
        return 2;
    }
    replay::SimulationOptions options;
    // Nobody sees the pictures of a headless run without captures, so only that case skips
    // drawing.
    options.drawing = capture || !headless;
    std::unique_ptr<Runtime> rt;
    try {
        if (!headless) {
            options.audio = [](Runtime& r) { return std::make_unique<SdlAudioOutput>(&r.log()); };
        } else if (!cl.audioOut.empty()) {
            // The first call moves the output out, so a second would get null. The shared holder
            // keeps the lambda copyable, which a captured unique_ptr would not.
            auto wav =
                std::make_shared<std::unique_ptr<AudioOutput>>(std::make_unique<WavFileOutput>(cl.audioOut));
            options.audio = [wav](Runtime&) { return std::move(*wav); };
        }
        rt = replay::makeSimulation(data->header, std::move(options));
    } catch (const EngineError& e) {
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return 2;
    }
    replay::ReplayPlayer player(std::move(*data));
    player.attach(*rt, true);
    if (!headless) {
        // The simulation sets the window's size, not the command line, and the input script is
        // dropped so that it cannot mix with the recorded input.
        CommandLine window = cl;
        window.width = static_cast<int>(rt->screenSize().x);
        window.height = static_cast<int>(rt->screenSize().y);
        window.inputScript.clear();
        const int code = runDesktop(*rt, window);
        if (code != 0) {
            return code;
        }
        // A run closed early is not compared, and leaving it is no mismatch, so the exit code is
        // 0.
        if (!player.done()) {
            std::printf("replay: closed at frame %llu of %llu\n",
                        static_cast<unsigned long long>(player.stepped()),
                        static_cast<unsigned long long>(player.length()));
            return 0;
        }
    } else {
        int64_t frame = 0;
        while (!player.done() && player.stepped() < player.length()) {
            rt->step(player.frameTime());
            ++frame;
            // Counting starts at 1: with captureEvery at 10, frames 10, 20 and 30 are kept. It
            // must not be 0 while capturing.
            if (capture && frame % cl.captureEvery == 0) {
                captureFrame(*rt, cl.captureDir, frame);
            }
        }
    }
    rt->setInputSource(nullptr);
    const replay::VerifyResult r = player.result();
    std::printf("%s\n", r.message.c_str());
    return r.status == replay::VerifyResult::Status::Matches ? 0 : 1;
}

} // namespace sk::app
