#pragma once
// Destroyers remove their object once it has left the view of every camera. Only a change from seen
// to unseen counts, so an object spawned above the view stays until it has scrolled through it.

#include "platform/scene/Component.h"

namespace sk {

class TrafficCarDestroyer : public Component {
    SK_COMPONENT(TrafficCarDestroyer)
    void onBecameInvisible() override;
};

class CautionDestroyer : public Component {
    SK_COMPONENT(CautionDestroyer)
    void onBecameInvisible() override;
};

class TreesDestroyer : public Component {
    SK_COMPONENT(TreesDestroyer)
    void onBecameInvisible() override;
};

} // namespace sk
