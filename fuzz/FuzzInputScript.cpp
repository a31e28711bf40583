// The scripted input parser: any text is either a script or a ConfigurationError naming the line;
// nothing else escapes, nothing crashes.

#include "platform/core/Error.h"
#include "platform/input/ScriptedInput.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    try {
        sk::ScriptedInput::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const sk::ConfigurationError&) {
    }
    return 0;
}
