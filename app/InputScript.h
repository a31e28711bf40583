#pragma once
// The --input script, read the same way by every front-end that plays one.

namespace sk {
class ScriptedInput;
}

namespace sk::app {

struct CommandLine;

/// Reads the --input script into `script` (left empty without --input). False, with the reason printed
/// on stderr, when it cannot be read or parsed; the front-end then exits with status 2.
bool loadInputScript(const CommandLine& cl, ScriptedInput& script);

} // namespace sk::app
