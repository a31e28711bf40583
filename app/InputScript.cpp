/*
 * Turns the EngineError of a script that will not load into a printed message and a false result,
 * so callers test a return value.
 */
#include "app/InputScript.h"

#include "app/CommandLine.h"
#include "platform/core/Error.h"
#include "platform/input/ScriptedInput.h"

#include <cstdio>

namespace sk::app {

bool loadInputScript(const CommandLine& cl, ScriptedInput& script) {
    if (cl.inputScript.empty()) {
        return true;
    }
    try {
        script = ScriptedInput::load(cl.inputScript);
    } catch (const EngineError& e) {
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        return false;
    }
    return true;
}

} // namespace sk::app
