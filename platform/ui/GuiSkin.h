#pragma once
// The look of immediate-mode GUI buttons: a background image per state, the text size and colour.

#include "platform/render/Texture.h"

#include <memory>
#include <string>

namespace sk {

struct GuiSkin {
    std::string name;
    std::shared_ptr<Texture> buttonNormal;
    std::shared_ptr<Texture> buttonActive; ///< while the pointer is held on the button
    Color textColor{1, 1, 1, 1};
    int fontSize = 18; ///< pixels

    /// The built-in default skin: a dark translucent rounded button.
    static std::shared_ptr<GuiSkin> makeDefault();
};

} // namespace sk
