#pragma once
// Pictures of the app shell that are made from text: the exit prompt's question and the GUI skin
// "New GUISkin" that the overlay loads from the app's resources.

#include "platform/render/FontLibrary.h"
#include "platform/render/Texture.h"
#include "platform/ui/GuiSkin.h"

#include <memory>
#include <string_view>

namespace sk {

/// The text drawn bold and centred on a transparent image just large enough for it, with a soft dark
/// shadow so it reads on any background. pixelSize is the line height.
std::shared_ptr<Texture> textTexture(FontLibrary& fonts, std::string_view text, float pixelSize, Color color);
/// A vertical gradient, top colour to bottom colour.
std::shared_ptr<Texture> gradientTexture(int w, int h, Color top, Color bottom);
/// The overlay's skin: button backgrounds that leave the face images visible (clear at rest, a light
/// highlight while pressed).
std::shared_ptr<GuiSkin> overlaySkin();

} // namespace sk
