#pragma once
// Pixel sizes of the generated textures and the world sizes they are drawn for. A quad of the world
// size shows the picture at the scale it was drawn at (lane markings on the lanes, cars in a lane).

namespace sk {

struct ArtLayout {
    // Road: one tile covers kRoadWorldWidth x kRoadWorldLength world units and repeats along y. The
    // road's centre line is the texture's vertical middle; lanes are 5 units apart with centres at
    // x = -20, -15, ..., 20, the asphalt spans +-kRoadHalfWidth and red-white rumble strips fill the rest.
    // A road quad of width kRoadWorldWidth and height H needs a v tiling of H / kRoadWorldLength.
    static constexpr int kRoadTexWidth = 512;
    static constexpr int kRoadTexHeight = 512;
    static constexpr float kRoadWorldWidth = 48.f;
    static constexpr float kRoadWorldLength = 48.f;
    static constexpr float kRoadHalfWidth = 22.5f;
    static constexpr float kEdgeLineCentre = 21.9f;
    static constexpr float kEdgeLineWidth = 0.5f;
    static constexpr float kDashWidth = 0.4f;
    static constexpr float kDashLength = 6.f;
    static constexpr float kDashPeriod = 12.f;
    static constexpr float kRumbleBlock = 1.5f;

    // Grass verge: tiles in both axes, one tile per kGrassWorldSize world units.
    static constexpr int kGrassTexSize = 256;
    static constexpr float kGrassWorldSize = 16.f;

    // Cars (player, traffic, fuel tanker): the body fills about 3.1 x 7.6 units of the quad, the rest is
    // room for the soft shadow. The player car faces up (+y); traffic and the tanker face down, towards
    // the player, since they come down the road faster than the ground scrolls.
    static constexpr int kCarTexWidth = 128;
    static constexpr int kCarTexHeight = 256;
    static constexpr float kCarWorldWidth = 4.5f;
    static constexpr float kCarWorldLength = 9.f;

    // Road-side tree, canopy about 7 units across.
    static constexpr int kTreeTexSize = 192;
    static constexpr float kTreeWorldSize = 9.f;

    // Caution obstacles: a striped barrier across one lane, and a cluster of three cones.
    static constexpr int kBarrierTexWidth = 256;
    static constexpr int kBarrierTexHeight = 96;
    static constexpr float kBarrierWorldWidth = 5.f;
    static constexpr float kBarrierWorldHeight = 1.875f;
    static constexpr int kConeTexSize = 160;
    static constexpr float kConeWorldSize = 5.f;

    // Fuel pickup effect (droplet with "+FUEL").
    static constexpr int kPickupTexSize = 192;
    static constexpr float kPickupWorldSize = 8.f;

    // Interface pictures; their on-screen size is the scene's choice, these are the pixel sizes.
    static constexpr int kCountdownTexSize = 256;
    static constexpr int kLogoTexWidth = 512;
    static constexpr int kLogoTexHeight = 224;
    static constexpr int kStartButtonTexSize = 256;
    static constexpr int kButtonTexSize = 128;
    static constexpr int kPanelTexWidth = 512;
    static constexpr int kPanelTexHeight = 640;
    static constexpr int kBadgeTexWidth = 256;
    static constexpr int kBadgeTexHeight = 128;
    static constexpr int kHudPlateTexWidth = 256;
    static constexpr int kHudPlateTexHeight = 80;
    static constexpr int kIconTexSize = 64;

    static constexpr int kFuelCarFrames = 4;
    static constexpr int kTrafficLooks = 4;
    static constexpr int kTreeLooks = 3;

    // The splash screen's backdrop behind the logo (0xRRGGBB); the web page and its launch screen use it
    // too, so the game starts on one colour.
    static constexpr unsigned kSplashBackdropRgb = 0x121830;
};

} // namespace sk
