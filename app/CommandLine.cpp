/*
 * Turns the program's argument list into a CommandLine, and supplies the help text and the launch
 * seed that go with it. The parser walks the list once from left to right; an option with a value
 * consumes the argument after it, and the first problem ends the walk with a message in the
 * caller's error string. What comes back then holds only the options read so far, so the error has
 * to be looked at before the result is used. Checking settings and describing them is left to
 * Settings and SettingRegistry.
 */
#include "app/CommandLine.h"

#include "platform/core/Random.h"
#include "platform/core/SettingRegistry.h"
#include "platform/core/Settings.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace sk::app {

namespace {
/// A whole number in [lo, hi], the whole text and nothing else; no wrap, no saturation.
bool toInt(const std::string& s, long long& out, long long lo = std::numeric_limits<long long>::min(),
           long long hi = std::numeric_limits<long long>::max()) {
    auto v = Settings::readInt(s);
    // On failure out keeps its old value, so callers must not read it after a false.
    if (!v || *v < lo || *v > hi) {
        return false;
    }
    out = *v;
    return true;
}

// The bounds must be the ones given to toInt, or the message misstates the rule. For "--every 0"
// it reads: --every must be a whole number from 1 to 1000000 (got "0").
std::string range(const std::string& option, long long lo, long long hi, const std::string& got) {
    return option + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           " (got \"" + got + "\")";
}

constexpr long long kMaxFrames = 1'000'000'000;
// Small enough for the cast to int that stores it in captureEvery.
constexpr long long kMaxEvery = 1'000'000;

} // namespace

std::string checkSettings(const Settings& settings) {
    return settings.checkGiven();
}

uint64_t CommandLine::launchSeed(bool headlessRun) const {
    // Groups as (seedGiven || headlessRun) ? seed : entropySeed(), so entropy is drawn only for a
    // window without --seed.
    return seedGiven || headlessRun ? seed : entropySeed();
}

const char* CommandLine::usage() {
    return "usage: skarvel [--headless] [--frames N] [--frame-time S] [--input FILE] [--capture DIR]\n"
           "               [--every K] [--audio-out FILE.wav] [--seed S] [--size WxH] [--scene NAME]\n"
           "               [--ads-report FILE.json] [--replay FILE.skreplay] [--set name=value]...\n";
}

std::string CommandLine::helpText() {
    // The std::string has to come first: usage() and the literal are both plain character
    // pointers, which + cannot join.
    return std::string(usage()) +
           "\noptions:\n"
           "  --headless            play without a window (also when there is no display)\n"
           "  --frames N            game frames to play headless (600); in a window: end after N and print "
           "their pace\n"
           "  --frame-time S        seconds of game time per headless frame (1/60)\n"
           "  --input FILE          a scripted input (platform/input/ScriptedInput.h); also looked up in the "
           "asset folder\n"
           "  --capture DIR         write frames as PNG files into DIR\n"
           "  --every K             with --capture: every K-th frame (60)\n"
           "  --audio-out FILE.wav  headless: write the mix as a WAV file\n"
           "  --seed S              the road's seed (headless 1; in a window a fresh one)\n"
           "  --size WxH            the screen size (450x800)\n"
           "  --scene NAME          the scene to start with\n"
           "  --ads-report FILE     headless: the ad layer's state as JSON at the end of the run\n"
           "  --replay FILE         play a recorded run again (headless: check it against the recording)\n"
           "  --set name=value      a setting (below); also SKARVEL_<NAME> in the environment\n"
           "  --help                this text\n"
           "\nsettings (int and decimal with their range; bool takes 1, 0, true, false, on, off, yes or no;\n"
           "a * stands for one ad unit, zone or placement id):\n" +
           SettingRegistry::helpText();
}

CommandLine CommandLine::parse(const std::vector<std::string>& args, std::string& error) {
    // Starts from the defaults in the header; an option given twice keeps its last value.
    CommandLine c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            // Takes the next argument whatever it looks like: "--input --headless" names a file
            // "--headless". Advancing i here keeps the loop from reading the value as an option.
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--headless") {
            c.headless = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on, so a bad argument after --help is still an error.
            c.help = true;
        } else if (a == "--frames") {
            if (!value(v)) {
                return c;
            }
            if (!toInt(v, n, 0, kMaxFrames)) {
                error = range(a, 0, kMaxFrames, v);
                return c;
            }
            c.frames = n;
            // Tells an explicit "--frames 600" from the default 600; a window sets a frame limit
            // only in the first case.
            c.framesGiven = true;
        } else if (a == "--frame-time") {
            if (!value(v)) {
                return c;
            }
            auto t = Settings::readDouble(v);
            // Written as a negated "inside the range" so that NaN, which fails every comparison,
            // is refused too. Both 0 and 1 are excluded.
            if (!t || !(*t > 0 && *t < 1)) {
                error = "--frame-time must be a number of seconds between 0 and 1 (got \"" + v + "\")";
                return c;
            }
            c.frameTime = static_cast<float>(*t);
        } else if (a == "--input") {
            if (!value(c.inputScript)) {
                return c;
            }
        } else if (a == "--capture") {
            if (!value(c.captureDir)) {
                return c;
            }
        } else if (a == "--every") {
            if (!value(v)) {
                return c;
            }
            if (!toInt(v, n, 1, kMaxEvery)) {
                error = range(a, 1, kMaxEvery, v);
                return c;
            }
            c.captureEvery = static_cast<int>(n);
        } else if (a == "--audio-out") {
            if (!value(c.audioOut)) {
                return c;
            }
        } else if (a == "--seed") {
            if (!value(v)) {
                return c;
            }
            uint64_t seed = 0;
            // Parsed as unsigned 64-bit because toInt's long long cannot hold the upper half of
            // the range. A minus sign or overflow sets ec; "12x" stops at the x, so end falls
            // short of the text's end.
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
                error = "--seed must be a whole number from 0 to 18446744073709551615 (got \"" + v + "\")";
                return c;
            }
            c.seed = seed;
            c.seedGiven = true;
        } else if (a == "--size") {
            if (!value(v)) {
                return c;
            }
            auto x = v.find('x');
            long long w = 0, h = 0;
            // Splits at the first x: "720x1280" gives 720 and 1280, while "720x1280x2" leaves
            // "1280x2" as the height and is refused. Both sides are checked before either is
            // stored.
            if (x == std::string::npos || !toInt(v.substr(0, x), w, 16, 8192) ||
                !toInt(v.substr(x + 1), h, 16, 8192)) {
                error = "--size needs WxH with each side from 16 to 8192, for example 720x1280 (got \"" + v +
                        "\")";
                return c;
            }
            c.width = static_cast<int>(w);
            c.height = static_cast<int>(h);
        } else if (a == "--scene") {
            if (!value(c.startScene)) {
                return c;
            }
        } else if (a == "--ads-report") {
            if (!value(c.adsReport)) {
                return c;
            }
        } else if (a == "--replay") {
            if (!value(c.replayFile)) {
                return c;
            }
        } else {
            error = "unknown argument " + a;
            return c;
        }
    }
    // Reached only when every argument was accepted. The error string is not cleared here, so the
    // caller must pass it in empty.
    return c;
}

} // namespace sk::app
