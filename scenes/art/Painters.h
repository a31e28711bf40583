#pragma once
// The painters behind ArtBank: each returns one picture on a Canvas. Sizes and world scales are
// documented in ArtBank.h, which is what the scene reads.

#include "scenes/art/Canvas.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sk::art {

// World: road, grass, trees, obstacles.
Canvas paintRoad(uint32_t seed);
Canvas paintGrass(uint32_t seed);
/// variant 0: broadleaf, 1: pine seen from above, 2: autumn.
Canvas paintTree(uint32_t seed, int variant);
Canvas paintBarrier(uint32_t seed);
Canvas paintConeCluster(uint32_t seed);

// Vehicles and effects.
enum class CarModel { Player, Sedan, Taxi, Van, Sports };
/// A car seen from above; `facingDown` turns the car (not its shadow) to face the bottom of the picture.
Canvas paintCar(uint32_t seed, CarModel model, bool facingDown, bool crashed = false);
/// Frame `frame` of `count` of the fuel tanker, which faces down; the fuel sign pulses over the frames.
Canvas paintFuelCar(uint32_t seed, int frame, int count);
Canvas paintFuelPickup(uint32_t seed);

// Interface.
/// A count-down frame: "3", "2", "1", "GO", or "" for a blank frame.
Canvas paintCountdown(std::string_view text);
Canvas paintLogo(uint32_t seed);
enum class ButtonIcon { Play, Credits, More, Review, Scoreboard, Privacy, Back, PlayAgain, Exit };
Canvas paintButton(ButtonIcon icon, int size);
Canvas paintPanel();
Canvas paintNewBest();
Canvas paintHudPlate();
Canvas paintFuelIcon(int size);
Canvas paintCoinIcon(int size);

} // namespace sk::art
