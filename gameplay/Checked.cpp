/*
 * Turns a failed lookup by name into an exception, so callers get a reference without testing for
 * null.
 */
#include "gameplay/Checked.h"

#include "platform/scene/Runtime.h"

namespace sk::gameplay {

SceneObject& findNamed(Runtime& rt, std::string_view name) {
    if (SceneObject* obj = rt.find(name)) {
        return *obj;
    }
    throw MissingReferenceError("no active scene object named \"" + std::string(name) + "\"");
}

} // namespace sk::gameplay
