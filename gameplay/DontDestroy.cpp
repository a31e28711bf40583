/*
 * On start, asks the runtime to keep the component's own object.
 */
#include "gameplay/DontDestroy.h"

#include "platform/scene/Runtime.h"

namespace sk {

void DontDestroy::start() {
    runtime().dontDestroyOnLoad(object());
}

} // namespace sk
