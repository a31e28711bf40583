#pragma once
// The first scene's logo: fades in over 1 s, holds, fades out from 2 s to 3 s, then loads the game
// scene "Tarrowind". A touch loads it at once; the back key held quits. The screen never sleeps.

#include "platform/scene/Runtime.h"

namespace sk {

class SpalshScreen : public Component {
    SK_COMPONENT(SpalshScreen)
public:
    ObjectRef logo;

    void start() override;
    void update() override;
    void loadMenuLevel();

    SK_NAMED_METHODS(SK_METHOD(SpalshScreen, loadMenuLevel))
};

} // namespace sk
