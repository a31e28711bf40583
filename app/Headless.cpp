/*
 * Drives the shared front-end loop from a simulated clock, so a run's pace depends on the fixed
 * frame time and not on the machine. The input script and capture folder are prepared first, as a
 * failure there ends with exit code 2 before any frame runs. The port then counts and captures
 * frames, and the summary and optional ads report follow once the loop is gone.
 */
#include "app/Headless.h"

#include "ads/inspector/AdsReport.h"
#include "app/Engine.h"
#include "app/FrontEndLoop.h"
#include "app/InputScript.h"
#include "app/Summary.h"
#include "platform/audio/AudioOutput.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"

#include <cstdio>
#include <filesystem>

namespace sk::app {

bool makeCaptureFolder(const std::string& dir) {
    std::error_code ec;
    // A folder that already exists is no error, and the error code overload reports failure
    // without throwing.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "skarvel: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

bool captureFrame(Runtime& rt, const std::string& dir, int64_t frame) {
    char name[64];
    // Padded to six digits so that names sort in frame order: frame 42 gives frame-000042.png.
    std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(frame));
    return rt.system<RenderSystem>().capturePng(dir + name);
}

namespace {

/// No window: each displayed frame is one game frame of the given length, "shown" by writing every
/// K-th one as a PNG file when asked to.
class HeadlessPort : public FrontEndPort {
public:
    explicit HeadlessPort(const CommandLine& cl) : m_cl(cl) {}

    double now() override { return m_clock; }
    void pollEvents(Runtime&) override {}
    // No size of its own, so one set by applyResolution() stays in force.
    std::optional<Size> screenSize() override { return std::nullopt; }
    bool betweenFramesFirst() const override { return true; }
    void applyResolution(Runtime& rt, int width, int height, bool) override {
        rt.setScreenSize(width, height);
    }

    bool present(Runtime& rt, bool newFrame) override {
        if (!newFrame) {
            return true;
        }
        // Time moves only here, one frame length per new frame.
        m_clock += m_cl.frameTime;
        ++m_frames;
        // Counted from 1: with captureEvery 10, frames 10, 20 and 30 are written. Only successful
        // writes add to the total.
        if (!m_cl.captureDir.empty() && m_frames % m_cl.captureEvery == 0 &&
            captureFrame(rt, m_cl.captureDir, m_frames)) {
            ++m_captured;
        }
        return true;
    }

    int captured() const { return m_captured; }

private:
    const CommandLine& m_cl;
    double m_clock = 0;
    int64_t m_frames = 0;
    int m_captured = 0;
};

} // namespace

int runHeadless(Runtime& rt, const CommandLine& cl) {
    ScriptedInput script;
    if (!loadInputScript(cl, rt, script)) {
        return 2;
    }
    rt.setInputSource(&script);
    if (!cl.captureDir.empty() && !makeCaptureFolder(cl.captureDir)) {
        return 2;
    }
    HeadlessPort port(cl);
    int64_t frames = 0;
    {
        FrontEndLoop loop(rt, port, {.fixedStep = cl.frameTime, .frameLimit = cl.frames});
        loop.run();
        // Can be below the limit when the game quits early.
        frames = loop.gameFrames();
    }
    std::printf("%s\n", summaryLine(rt, frames, port.captured()).c_str());
    if (!cl.adsReport.empty() && !writeAdsReport(rt, cl.adsReport)) {
        std::fprintf(stderr, "skarvel: cannot write %s\n", cl.adsReport.c_str());
        rt.setInputSource(nullptr);
        return 2;
    }
    // The script is local to this function, so the runtime lets go of it before returning.
    rt.setInputSource(nullptr);
    return 0;
}

} // namespace sk::app
