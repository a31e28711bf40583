#pragma once
// Every picture the game shows, painted in code when the game starts: the road and grass tiles, the
// cars, trees and obstacles, the count-down, and the menu art. Sprites have transparent backgrounds
// with soft shadows; the road and grass tile seamlessly. The same seed always gives the same pixels.
//
// World sizes (the quad size that shows a picture at the scale it was drawn for) and pixel sizes are
// the constants of ArtLayout, inherited here: for example the road tile is kRoadTexWidth x
// kRoadTexHeight pixels for kRoadWorldWidth x kRoadWorldLength (48 x 48) world units, lanes at
// x = -20 ... 20 when the quad is centred on x = 0.

#include "platform/render/Texture.h"
#include "scenes/art/ArtLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

struct ArtBank : ArtLayout {
    using TexturePtr = std::shared_ptr<Texture>;

    // World.
    TexturePtr road;             ///< repeats along y; scroll it with a v offset
    TexturePtr grass;            ///< repeats along x and y; nearest filtering
    TexturePtr playerCar;        ///< faces up
    TexturePtr playerCarCrashed; ///< same car after a crash: crushed nose, cracked glass, soot, smoke
    /// Traffic looks, facing down: sedan, taxi, van, sports car.
    std::vector<TexturePtr> trafficCars;
    /// Fuel tanker animation frames (kFuelCarFrames), facing down; its fuel sign glows and its beacons
    /// blink from frame to frame.
    std::vector<TexturePtr> fuelCarFrames;
    /// Caution obstacles: striped barrier (kBarrierWorld* sized), traffic cone cluster (kConeWorldSize).
    std::vector<TexturePtr> cautions;
    /// Road-side trees seen from above: broadleaf, pine, autumn.
    std::vector<TexturePtr> trees;
    TexturePtr fuelPickupEffect; ///< glowing droplet with "+FUEL"

    /// Count-down frames in display order: "3", "2", "1", "GO", then a fully transparent frame. The
    /// count-down shows every entry but the last, so the blank frame is where play begins.
    std::vector<TexturePtr> countdown;

    // Menus and in-game display.
    TexturePtr titleLogo;
    TexturePtr startButton; ///< big round play button (kStartButtonTexSize)
    TexturePtr creditsButton;
    TexturePtr moreButton;
    TexturePtr reviewButton;     ///< star
    TexturePtr scoreboardButton; ///< trophy
    TexturePtr privacyButton;    ///< shield
    TexturePtr backButton;       ///< arrow
    TexturePtr playAgainButton;  ///< circular arrow
    TexturePtr exitButton;       ///< power sign
    TexturePtr panel;            ///< game-over, credits and privacy panel, with a title band on top
    TexturePtr newBestBadge;
    TexturePtr hudPlate; ///< plate behind the score and fuel texts, with a round slot on the left
    TexturePtr fuelIcon;
    TexturePtr coinIcon;

    /// Paints everything (a few hundred milliseconds). Deterministic: the same seed gives the same
    /// pixels.
    static ArtBank generate(uint32_t seed = 1);

    /// Every texture, in a fixed order; each has a unique name.
    std::vector<TexturePtr> all() const;
    /// The place of every texture, in the order of all(), the lists sized as generate() fills them (so
    /// a bank can be filled from a file).
    std::vector<TexturePtr*> slots();
};

} // namespace sk
