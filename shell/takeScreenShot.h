#pragma once
// Developer key G: asks for a 640 x 1136 window, then saves the current frame as
// "ScreenShot-<w>X<h>-<n>.png" in the app's data folder, n counting up in the store's "number". The
// file is written off the main thread (RenderSystem::capturePngLater).

#include "platform/scene/Runtime.h"

#include <string>

namespace sk {

class takeScreenShot : public Component {
    SK_COMPONENT(takeScreenShot)
public:
    std::string resolution;

    void update() override;
};

} // namespace sk
