#include "app/CommandLine.h"

#include <cstdlib>

namespace sk::app {

namespace {
bool toInt(const std::string& s, long long& out) {
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0';
}
} // namespace

const char* CommandLine::usage() {
    return "usage: skarvel [--headless] [--frames N] [--frame-time S] [--input FILE] [--capture DIR]\n"
           "               [--every K] [--audio-out FILE.wav] [--seed S] [--size WxH] [--scene NAME]\n"
           "               [--set name=value]...\n";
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
            if (!value(v) || !toInt(v, n) || n < 0) {
                error = error.empty() ? "--frames needs a count" : error;
                return c;
            }
            c.frames = n;
        } else if (a == "--frame-time") {
            if (!value(v)) {
                return c;
            }
            c.frameTime = std::strtof(v.c_str(), nullptr);
            if (!(c.frameTime > 0 && c.frameTime < 1)) {
                error = "--frame-time must be between 0 and 1 s";
                return c;
            }
        } else if (a == "--input") {
            if (!value(c.inputScript)) {
                return c;
            }
        } else if (a == "--capture") {
            if (!value(c.captureDir)) {
                return c;
            }
        } else if (a == "--every") {
            if (!value(v) || !toInt(v, n) || n <= 0) {
                error = error.empty() ? "--every needs a positive count" : error;
                return c;
            }
            c.captureEvery = static_cast<int>(n);
        } else if (a == "--audio-out") {
            if (!value(c.audioOut)) {
                return c;
            }
        } else if (a == "--seed") {
            if (!value(v) || !toInt(v, n)) {
                error = error.empty() ? "--seed needs a number" : error;
                return c;
            }
            c.seed = static_cast<uint64_t>(n);
        } else if (a == "--size") {
            if (!value(v)) {
                return c;
            }
            auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !toInt(v.substr(0, x), w) || !toInt(v.substr(x + 1), h) || w < 16 ||
                h < 16 || w > 8192 || h > 8192) {
                error = "--size needs WxH, for example 720x1280";
                return c;
            }
            c.width = static_cast<int>(w);
            c.height = static_cast<int>(h);
        } else if (a == "--scene") {
            if (!value(c.startScene)) {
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
