#pragma once
// The --input script, read the same way by every front-end that plays one.

namespace sk {
class Runtime;
class ScriptedInput;
} // namespace sk

namespace sk::app {

struct CommandLine;

/// Reads the --input script into `script` (left empty without --input). False, with the reason printed
/// on stderr, when it cannot be read or parsed; the front-end then exits with status 2. Its "tap @NAME"
/// lines find their object in `rt`'s scene (see findTapTargets).
bool loadInputScript(const CommandLine& cl, Runtime& rt, ScriptedInput& script);

/// Lets the script's "tap @NAME" lines find their object in `rt`'s scene (a button or widget, or a drawn
/// object where the topmost camera showing it puts it); a name not on the screen when its line comes is
/// logged and pressed nowhere.
void findTapTargets(ScriptedInput& script, Runtime& rt);

} // namespace sk::app
