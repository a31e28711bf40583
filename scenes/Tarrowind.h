#pragma once
// The game scene "Tarrowind": the menu, the count-down, the run and the game-over screen.
//
// Layout. One orthographic camera at (0, -10.8, -50) that camSet holds at 74 world units of height
// (Portrait) on every screen: a 9:16 portrait screen sees y = -47.8 ... 26.2 and x = -20.8 ... 20.8. So a
// car spawned at y = 30 has its body just above the top edge, y = -50 lies below the view (the menu
// buttons sent there are small enough to vanish) and y = 80 above it, x = +-200 and the parked game-over
// screen (+150) lie beside it, and the nine lanes x = -20 ... 20 are on screen (the outer two reach the
// edges). The road (48 units wide, lanes 5 apart) fills the width; the grass lies beyond it and shows on
// wider screens (3:4, a landscape window). Windows wider than 16:9 get bands at the sides (camSet's
// is_Main), phones taller than 9:16 bands above and below, so no screen loses the outer lanes. The
// player's car rests at (3, -18) and is kept inside x = -18 ... 18, y = -42 ... -10.
//
// The bands (ScreenBands) show the road and the grass running on past the view's edges, shaded toward
// the screen's edge, through band cameras that see only layer 8 (band copies of the ground, the shades)
// and layer 9 (the in-game display and the privacy prompt's dimming, drawn wherever they lie). The main
// camera sees every layer but 8. On phones of 9:19 and taller the in-game display moves into the top
// band; the banner, anchored to the screen's bottom edge, then lies in the bottom band.
//
// The widgets of the reward offer (the offer button and the coin total) sit on the screen-space canvas
// in the band between the title and the start button, inside the main menu group.
//
// Depth (smaller z is nearer): grass 20, road 10, band shades 5, title 1.6, menu buttons 0, cars and
// obstacles -2, game-over screen -5 to -7, fuel pickup effect -10, start button -10.2, credits -12, in-game
// display -20, count-down -25, privacy prompt -30.
//
// The UI is world-space quads with box colliders, hit by the run controller's tap ray cast by name,
// and text meshes. Art and sound come from the generated banks (GameAssets).

#include "platform/scene/Runtime.h"

#include <string_view>

namespace sk {

inline constexpr std::string_view kTarrowindScene = "Tarrowind";

/// Registers the builder of "Tarrowind". The ad engine is expected to exist already (the first scene
/// creates it and keeps it across loads).
void registerTarrowind(Runtime& rt);

} // namespace sk
