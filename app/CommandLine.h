#pragma once
// The options of the `skarvel` program, shared by the desktop and headless front-ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sk::app {

struct CommandLine {
    bool headless = false;          ///< --headless, or no display
    int64_t frames = 600;           ///< --frames N (headless)
    float frameTime = 1.0f / 60.0f; ///< --frame-time S (headless)
    std::string inputScript;        ///< --input FILE
    std::string captureDir;         ///< --capture DIR
    int captureEvery = 60;          ///< --every K
    std::string audioOut;           ///< --audio-out FILE.wav
    uint64_t seed = 1;              ///< --seed S
    int width = 450;                ///< --size WxH
    int height = 800;
    std::string startScene; ///< --scene NAME (development)
    bool help = false;

    /// Parses the arguments left after the settings (--set) were taken; an error names the bad argument.
    static CommandLine parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};

} // namespace sk::app
