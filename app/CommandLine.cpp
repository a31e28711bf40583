#include "app/CommandLine.h"

#include "ads/engine/AdSdkDescription.h"
#include "ads/scene/AdSceneSetup.h"
#include "platform/core/Random.h"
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
    if (!v || *v < lo || *v > hi) {
        return false;
    }
    out = *v;
    return true;
}

std::string range(const std::string& option, long long lo, long long hi, const std::string& got) {
    return option + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           " (got \"" + got + "\")";
}

constexpr long long kMaxFrames = 1'000'000'000;
constexpr long long kMaxEvery = 1'000'000;

/// Numeric settings the program reads, with the values each takes. Booleans take 1/0, true/false,
/// on/off, yes/no. A "*" stands for one ad unit, zone or placement id (the sandbox SDKs' per-id
/// settings); those are checked as the command line or the page address gives them.
struct NumberSetting {
    std::string name;
    enum class Kind { Int, Decimal, Bool } kind;
    double lo = 0;
    double hi = 0;
};
const NumberSetting kNumberSettings[] = {
    {"http.connect-timeout-ms", NumberSetting::Kind::Int, 1, 86'400'000},
    {"http.timeout-ms", NumberSetting::Kind::Int, 1, 86'400'000},
    {"http.max-reply-bytes", NumberSetting::Kind::Int, 1, 64.0 * 1024 * 1024},
    {"art.seed", NumberSetting::Kind::Int, 0, 4294967295.0},
    {"web.max-height", NumberSetting::Kind::Int, 64, 4096},
    {"ads.request-timeout", NumberSetting::Kind::Decimal, 0, 3600},
    {"ads.inspector.slow-seconds", NumberSetting::Kind::Decimal, 0, 3600},
    {"app.open-urls", NumberSetting::Kind::Bool},
    {"social.fail", NumberSetting::Kind::Bool},
    {"ads.dev-all-sdks", NumberSetting::Kind::Bool},
    {"ads.preload", NumberSetting::Kind::Bool},
    {"ads.inspector", NumberSetting::Kind::Bool},
    {"ads.inspector.open", NumberSetting::Kind::Bool},
    {"ads.interstitial.wait", NumberSetting::Kind::Decimal, 0, 3600},
    {"render.threads", NumberSetting::Kind::Int, 0, 256},
    {"service.retry-seconds", NumberSetting::Kind::Decimal, 0, 86400},
    {"web.seed", NumberSetting::Kind::Int, 0, 9.0e15},
    {"web.replay-check", NumberSetting::Kind::Bool},
};

/// The names given (and the fixed names set in the environment) that `pattern` stands for.
std::vector<std::string> namesOf(const Settings& settings, std::string_view pattern) {
    const size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        return settings.has(pattern) ? std::vector<std::string>{std::string(pattern)}
                                     : std::vector<std::string>{};
    }
    const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    std::vector<std::string> out;
    for (const std::string& name : settings.names()) {
        if (name.size() > head.size() + tail.size() && name.starts_with(head) && name.ends_with(tail)) {
            out.push_back(name);
        }
    }
    return out;
}

std::string formatBound(double v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') {
        t.pop_back();
    }
    return t;
}
/// The fixed number settings, then the ad SDKs' sandbox ones (for every slot and for one).
std::vector<NumberSetting> numberSettings() {
    std::vector<NumberSetting> out(std::begin(kNumberSettings), std::end(kNumberSettings));
    registerAdSdks();
    AdSdks::forEachSandboxSetting([&](const std::string& pattern, const AdSandboxKey& key) {
        switch (key.kind) {
        case AdSandboxKey::Kind::Bool:
            out.push_back({pattern, NumberSetting::Kind::Bool});
            break;
        case AdSandboxKey::Kind::Int:
            out.push_back({pattern, NumberSetting::Kind::Int, key.lo, key.hi});
            break;
        case AdSandboxKey::Kind::Decimal:
            out.push_back({pattern, NumberSetting::Kind::Decimal, key.lo, key.hi});
            break;
        case AdSandboxKey::Kind::Text:
            break;
        }
    });
    return out;
}

} // namespace

std::string checkSettings(const Settings& settings) {
    for (const NumberSetting& n : numberSettings()) {
        for (const std::string& name : namesOf(settings, n.name)) {
            const std::string v = settings.get(name);
            const std::string where = "setting " + name + " (from --set or " + Settings::envName(name) + ")";
            switch (n.kind) {
            case NumberSetting::Kind::Bool:
                if (!Settings::readBool(v)) {
                    return where + " must be 1, 0, true, false, on, off, yes or no (got \"" + v + "\")";
                }
                break;
            case NumberSetting::Kind::Int: {
                auto x = Settings::readInt(v);
                if (!x || static_cast<double>(*x) < n.lo || static_cast<double>(*x) > n.hi) {
                    return where + " must be a whole number from " + formatBound(n.lo) + " to " +
                           formatBound(n.hi) + " (got \"" + v + "\")";
                }
                break;
            }
            case NumberSetting::Kind::Decimal: {
                auto x = Settings::readDouble(v);
                if (!x || *x < n.lo || *x > n.hi) {
                    return where + " must be a number from " + formatBound(n.lo) + " to " +
                           formatBound(n.hi) + " (got \"" + v + "\")";
                }
                break;
            }
            }
        }
    }
    return {};
}

uint64_t CommandLine::launchSeed(bool headlessRun) const {
    return seedGiven || headlessRun ? seed : entropySeed();
}

const char* CommandLine::usage() {
    return "usage: skarvel [--headless] [--frames N] [--frame-time S] [--input FILE] [--capture DIR]\n"
           "               [--every K] [--audio-out FILE.wav] [--seed S] [--size WxH] [--scene NAME]\n"
           "               [--ads-report FILE.json] [--replay FILE.skreplay] [--set name=value]...\n";
}

CommandLine CommandLine::parse(const std::vector<std::string>& args, std::string& error) {
    CommandLine c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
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
            c.framesGiven = true;
        } else if (a == "--frame-time") {
            if (!value(v)) {
                return c;
            }
            auto t = Settings::readDouble(v);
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
    return c;
}

} // namespace sk::app
