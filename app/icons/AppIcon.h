#pragma once
// The game's icon, painted from its own art: the player's car in its lane on the road, seen from
// above. Made at build time for the web page (manifest icons, the home-screen icon) and for the
// desktop's menu entry.

#include "scenes/art/Canvas.h"

#include <cstdint>
#include <string>

namespace sk::app {

enum class IconShape {
    Rounded,  ///< a rounded square with transparent corners, for places that show the icon as it is
    FullBleed ///< the road to every edge and the car inside the centre circle of 80% of the side, for
              ///< launchers that cut their own shape (maskable icons, the home screen of iOS)
};

/// The icon at `size` x `size` pixels (straight alpha via Canvas::at).
art::Canvas paintAppIcon(int size, IconShape shape);

/// "#rrggbb" of the road's asphalt: the colour of the page's address and status bars.
std::string themeColour();
/// "#rrggbb" of the splash screen's backdrop: what a phone shows while the page starts.
std::string backgroundColour();

/// Writes the canvas as an RGBA PNG file; false when it cannot be written.
bool writePng(const art::Canvas& canvas, const std::string& path);

} // namespace sk::app
