// The command line and the settings: arguments are the input split at NUL bytes. Whatever they are,
// parsing ends with an error text or with every number inside its range; the settings check never
// crashes and refuses what the getters would not read.

#include "app/CommandLine.h"
#include "platform/core/SettingRegistry.h"
#include "platform/core/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The parser alone is linked, without the modules that declare the program's settings: a few of each
// kind stand in for them.
const sk::SettingDecl kSettings[] = {
    sk::settingInt("http.timeout-ms", "30000", 1, 86'400'000, "milliseconds an HTTP request may take"),
    sk::settingBool("social.fail", false, "a switch"),
    sk::settingText("adconfig.base-url", "http://127.0.0.1:8077", "an address"),
};
SK_DECLARE_SETTINGS(kSettings);
const sk::SettingDecl kKeys[] = {sk::settingDecimal("latency", "0.5", 0, 3600, "seconds a load takes")};
SK_DECLARE_SETTINGS_PER_ID("unitsdk.", "unit.", kKeys);

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::vector<std::string> args{"skarvel"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    sk::Settings settings;
    settings.useEnvironment(false);
    const std::vector<std::string> rest = settings.parseArgs(static_cast<int>(argv.size()), argv.data());
    std::string error;
    const sk::app::CommandLine c = sk::app::CommandLine::parse(rest, error);
    if (error.empty()) {
        check(c.frames >= 0 && c.frames <= 1'000'000'000);
        check(c.captureEvery >= 1 && c.captureEvery <= 1'000'000);
        check(c.frameTime > 0 && c.frameTime < 1);
        check(c.width >= 16 && c.width <= 8192 && c.height >= 16 && c.height <= 8192);
    }
    if (sk::app::checkSettings(settings).empty()) {
        const long long timeout = settings.getInt("http.timeout-ms");
        check(timeout >= 1 && timeout <= 86'400'000);
    }
    return 0;
}
