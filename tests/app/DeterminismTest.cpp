// A scripted headless run of the real app is repeatable to the bit: the same seed, input and frame times
// give the same pixels, the same sound and the same world; and they are the ones stored in
// tests/app/golden/run-hashes.txt, so a change of behaviour between commits shows.

#include "app/Engine.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/HttpClient.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sk;

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 1099511628211ULL;
    }
    return h;
}

struct RunHashes {
    uint64_t pixels = 0;
    uint64_t world = 0;
    uint64_t mix = 0;
    bool operator==(const RunHashes&) const = default;
};

/// Lets every transfer started so far end and be delivered before the next frame: the refused
/// configuration requests then come back in the same frame whatever the speed of the transfer thread.
void settleTransfers(Runtime& rt) {
    HttpClient& http = rt.system<HttpClient>();
    for (int i = 0; i < 5000 && http.inFlight() > 0; ++i) {
        http.poll();
        if (http.inFlight() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

/// Plays the first scene through consent, a start and some steering; returns hashes of what came out.
RunHashes playAndHash(uint64_t seed) {
    sktest::TestEngine e({.width = 180, .height = 320, .drawing = true, .seed = seed});
    e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
    ScriptedInput input = ScriptedInput::parse("30 tap 50% 30.5%\n150 tap 50% 47.5%\n330 tilt 0.3 -1 0\n"
                                               "420 tilt -0.3 -1 0\n520 tilt 0 -1 0\n");
    e->setInputSource(&input);
    const std::string first = app::registerScenes(*e);
    e->loadSceneNow(first);
    const uint64_t basis = 1469598103934665603ULL;
    RunHashes h{basis, basis, basis};
    for (int frame = 1; frame <= 720; ++frame) {
        e.run(1);
        settleTransfers(*e);
        if (frame % 60 == 0) {
            const Framebuffer& fb = e->system<RenderSystem>().frame();
            h.pixels = fnv(h.pixels, fb.pixels(), static_cast<size_t>(fb.width()) * fb.height() * 4);
            for (SceneObject* o : e->objects()) {
                const Vec3 p = o->transform().position();
                h.world = fnv(h.world, o->name().data(), o->name().size());
                h.world = fnv(h.world, &p, sizeof p);
            }
        }
    }
    const auto& samples = e.audio->samples();
    h.mix = fnv(h.mix, samples.data(), samples.size() * sizeof(float));
    e->setInputSource(nullptr);
    return h;
}

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

/// The stored hashes: lines "pixels|world|mix <16 hex digits>"; lines starting with # are comments.
RunHashes readGolden(const std::string& path, bool& found) {
    RunHashes h;
    std::ifstream in(path);
    found = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, value;
        if (line.empty() || line[0] == '#' || !(fields >> name >> value)) {
            continue;
        }
        const uint64_t v = std::strtoull(value.c_str(), nullptr, 16);
        if (name == "pixels") {
            h.pixels = v;
        } else if (name == "world") {
            h.world = v;
        } else if (name == "mix") {
            h.mix = v;
        }
    }
    return h;
}

void writeGolden(const std::string& path, const RunHashes& h) {
    std::ofstream out(path);
    out << "# Hashes of the scripted headless run in tests/app/DeterminismTest.cpp (seed 11): every 60th\n"
           "# frame's pixels, every object's name and position at those frames, and the whole mix.\n"
           "# Made by scripts/update-golden-run.sh. A commit that changes them says why the behaviour "
           "changed.\n"
        << "pixels " << hex(h.pixels) << "\nworld " << hex(h.world) << "\nmix " << hex(h.mix) << "\n";
}

} // namespace

TEST(Determinism, SameSeedAndScriptGiveTheSameRun) {
    const RunHashes a = playAndHash(11);
    const RunHashes b = playAndHash(11);
    EXPECT_EQ(a, b);
    // Traffic comes down other lanes with another seed, so the run differs.
    EXPECT_NE(a, playAndHash(12));
}

// The frame drawn in bands on three threads, the screens that stand still left as they are and those
// that change a little drawn again in their changed rectangle only, against the frame drawn whole on one
// thread every time (asking for the framebuffer to write makes the next frame be drawn whole), at a
// height that does not split evenly into bands.
TEST(Determinism, PixelsAreTheSameInBandsAndWhenOnlyChangesAreDrawn) {
    const auto play = [](int threads, bool whole, std::vector<uint64_t>& hashes) {
        sktest::TestEngine e({.width = 270,
                              .height = 481,
                              .drawing = true,
                              .seed = 11,
                              .settings = {{"render.threads", std::to_string(threads)}}});
        e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
        ScriptedInput input = ScriptedInput::parse("30 tap 50% 30.5%\n150 tap 50% 47.5%\n330 tilt 0.3 -1 0\n"
                                                   "420 tilt -0.3 -1 0\n520 tilt 0 -1 0\n");
        e->setInputSource(&input);
        e->loadSceneNow(app::registerScenes(*e));
        RenderSystem& render = e->system<RenderSystem>();
        EXPECT_EQ(render.drawingThreads(), threads);
        int still = 0;
        for (int frame = 1; frame <= 720; ++frame) {
            e.run(1);
            settleTransfers(*e);
            const Framebuffer& fb = whole ? render.framebuffer() : render.frame();
            still += render.takeChangedPixels().empty() ? 1 : 0;
            hashes.push_back(
                fnv(1469598103934665603ULL, fb.pixels(), static_cast<size_t>(fb.width()) * fb.height() * 4));
        }
        e->setInputSource(nullptr);
        return still;
    };
    std::vector<uint64_t> reference, banded;
    EXPECT_EQ(play(1, true, reference), 0);
    EXPECT_GT(play(3, false, banded), 0) << "no frame of the menu stood still";
    ASSERT_EQ(reference.size(), banded.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(reference[i], banded[i]) << "frame " << i + 1;
    }
}

TEST(Determinism, TheRunIsTheStoredOne) {
    const std::string path = SKARVEL_GOLDEN_RUN_FILE;
    const RunHashes got = playAndHash(11);
    if (const char* update = std::getenv("SKARVEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeGolden(path, got);
        GTEST_SKIP() << "wrote " << path;
    }
    bool found = false;
    const RunHashes stored = readGolden(path, found);
    ASSERT_TRUE(found) << "no stored hashes at " << path << ": make them with scripts/update-golden-run.sh";
    const auto line = [](const char* what, uint64_t want, uint64_t have) {
        return std::string(what) + (want == have ? " same " : " CHANGED ") + hex(want) + " -> " + hex(have) +
               "\n";
    };
    EXPECT_EQ(stored, got)
        << "The scripted run no longer gives the stored frames, world or mix:\n"
        << line("pixels", stored.pixels, got.pixels) << line("world ", stored.world, got.world)
        << line("mix   ", stored.mix, got.mix)
        << "If the game is meant to behave differently now, run scripts/update-golden-run.sh and commit\n"
        << "tests/app/golden/run-hashes.txt with a sentence in the commit message saying why the behaviour\n"
        << "changed. Otherwise the change broke the game's repeatability or its look, sound or rules.";
}
