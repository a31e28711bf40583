/*
 * Each handler answers the lost-view callback by asking the runtime to destroy the component's own
 * object.
 */
#include "gameplay/Destroyers.h"

#include "platform/scene/Runtime.h"

namespace sk {

void TrafficCarDestroyer::onBecameInvisible() {
    runtime().destroy(object());
}

void CautionDestroyer::onBecameInvisible() {
    runtime().destroy(object());
}

void TreesDestroyer::onBecameInvisible() {
    runtime().destroy(object());
}

} // namespace sk
