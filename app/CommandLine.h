#pragma once
// The options of the `skarvel` program, shared by the desktop and headless front-ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sk {
class Settings;
}

namespace sk::app {

/// Checks every setting given (--set, and the declared ones in the environment) against its declaration;
/// returns what is wrong with the first bad one (an unknown name with the nearest known ones, a value of
/// the wrong type or out of range), or an empty text. Bad values are refused rather than replaced by a
/// default, so a typo never goes unnoticed.
std::string checkSettings(const Settings& settings);

struct CommandLine {
    bool headless = false;          ///< --headless, or no display
    int64_t frames = 600;           ///< --frames N (headless; in a window: end after N game frames)
    bool framesGiven = false;       ///< --frames was on the command line
    float frameTime = 1.0f / 60.0f; ///< --frame-time S (headless)
    std::string inputScript;        ///< --input FILE
    std::string captureDir;         ///< --capture DIR
    int captureEvery = 60;          ///< --every K
    std::string audioOut;           ///< --audio-out FILE.wav
    uint64_t seed = 1;              ///< --seed S (headless runs keep 1 without it)
    bool seedGiven = false;         ///< --seed was given: a window plays that road instead of a fresh one
    int width = 450;                ///< --size WxH
    int height = 800;
    std::string startScene; ///< --scene NAME (development)
    std::string adsReport;  ///< --ads-report FILE: the ad layer's state as JSON at the end of a headless run
    std::string replayFile; ///< --replay FILE: play a recorded run again (headless: verify it)
    bool help = false;

    /// Parses the arguments left after the settings (--set) were taken; an error names the bad argument.
    /// Numbers must be whole (the text and nothing else) and in range: nothing wraps or saturates.
    static CommandLine parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
    /// usage() with every option and every declared setting (type, default, help): what --help prints.
    static std::string helpText();
    /// The generator's seed for this launch: --seed when given, else 1 headless (scripts and tests play
    /// the same road) and a fresh one from the system's entropy in a window.
    uint64_t launchSeed(bool headlessRun) const;
};

} // namespace sk::app
