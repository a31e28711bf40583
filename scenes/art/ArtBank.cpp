/*
 * Fills a bank with the game's pictures and fixes the one order in which they are listed. A
 * painter returns a Canvas, toTexture() turns it into a named texture, and generate() stores it in
 * its field or appends it to its list. forEachTexture() then walks those fields and lists for both
 * slots() and all(), so entry n means the same picture in either. slots() also sizes the lists
 * itself, so its counts have to agree with what generate() appends.
 */
#include "scenes/art/ArtBank.h"

#include "platform/render/Pixel.h"
#include "scenes/art/Noise.h"
#include "scenes/art/Painters.h"

#include <string>

namespace sk {

namespace {

using art::ButtonIcon;
using art::Canvas;
using art::CarModel;

// The name travels with the texture and also serves as a file name in the preview tool, so it must
// be unique and valid as one.
ArtBank::TexturePtr toTexture(const Canvas& c, std::string name, FilterMode filter = FilterMode::Bilinear) {
    auto tex = std::make_shared<Texture>(c.width(), c.height(), filter);
    tex->name = std::move(name);
    // Bleeding colour into the transparent border keeps bilinear samples at sprite edges from going dark;
    // a bilinear tap reaches one texel out, two rings leave a margin.
    std::vector<Color> px = c.straightPixels(2);
    // Both buffers are indexed by the same i, so the canvas pixels and the texture pixels must
    // share one layout without padding between rows.
    uint32_t* out = tex->pixels();
    for (size_t i = 0; i < px.size(); ++i) {
        out[i] = packColor(px[i]);
    }
    return tex;
}

} // namespace

ArtBank ArtBank::generate(uint32_t seed) {
    ArtBank a;
    // Each picture draws from its own stream so adding one never changes another.
    auto sub = [seed](uint32_t k) { return art::hash32(seed, k); };
    // The numbers given to sub() are the stream numbers. Reusing one ties two pictures to the same
    // random sequence, and renumbering one repaints its picture.
    a.road = toTexture(art::paintRoad(sub(1)), "road");
    // Grass is a noisy tile drawn near 1:1, where nearest sampling looks the same and costs less.
    a.grass = toTexture(art::paintGrass(sub(2)), "grass", FilterMode::Nearest);
    a.playerCar = toTexture(art::paintCar(sub(3), CarModel::Player, false), "playerCar");
    // Stream 3 is used again on purpose: the crashed car must show the same car as the one it
    // replaces, with only the damage flag different.
    a.playerCarCrashed = toTexture(art::paintCar(sub(3), CarModel::Player, false, true), "playerCarCrashed");
    const std::pair<CarModel, const char*> traffic[] = {{CarModel::Sedan, "trafficSedan"},
                                                        {CarModel::Taxi, "trafficTaxi"},
                                                        {CarModel::Van, "trafficVan"},
                                                        {CarModel::Sports, "trafficSports"}};
    for (auto [model, name] : traffic) {
        a.trafficCars.push_back(toTexture(art::paintCar(sub(4), model, true), name));
    }
    // All frames share stream 5 and differ only in the frame index. A stream per frame would make
    // random details jump while the animation plays.
    for (int i = 0; i < kFuelCarFrames; ++i) {
        a.fuelCarFrames.push_back(
            toTexture(art::paintFuelCar(sub(5), i, kFuelCarFrames), "fuelCar" + std::to_string(i)));
    }
    // Users pick obstacles by index and give each its own world size, so the barrier has to stay
    // at 0 and the cones at 1.
    a.cautions.push_back(toTexture(art::paintBarrier(sub(6)), "cautionBarrier"));
    a.cautions.push_back(toTexture(art::paintConeCluster(sub(7)), "cautionCones"));
    const char* treeNames[kTreeLooks] = {"treeBroadleaf", "treePine", "treeAutumn"};
    // Three looks take streams 8, 9 and 10. A fourth would land on 11, which the fuel pickup
    // effect uses.
    for (int i = 0; i < kTreeLooks; ++i) {
        a.trees.push_back(toTexture(art::paintTree(sub(8 + static_cast<uint32_t>(i)), i), treeNames[i]));
    }
    a.fuelPickupEffect = toTexture(art::paintFuelPickup(sub(11)), "fuelPickupEffect");

    const std::pair<const char*, const char*> frames[] = {{"3", "countdown3"},
                                                          {"2", "countdown2"},
                                                          {"1", "countdown1"},
                                                          {"GO", "countdownGo"},
                                                          {"", "countdownBlank"}};
    for (auto [text, name] : frames) {
        a.countdown.push_back(toTexture(art::paintCountdown(text), name));
    }

    a.titleLogo = toTexture(art::paintLogo(sub(12)), "titleLogo");
    a.startButton = toTexture(art::paintButton(ButtonIcon::Play, kStartButtonTexSize), "startButton");
    a.creditsButton = toTexture(art::paintButton(ButtonIcon::Credits, kButtonTexSize), "creditsButton");
    a.moreButton = toTexture(art::paintButton(ButtonIcon::More, kButtonTexSize), "moreButton");
    a.reviewButton = toTexture(art::paintButton(ButtonIcon::Review, kButtonTexSize), "reviewButton");
    a.scoreboardButton =
        toTexture(art::paintButton(ButtonIcon::Scoreboard, kButtonTexSize), "scoreboardButton");
    a.privacyButton = toTexture(art::paintButton(ButtonIcon::Privacy, kButtonTexSize), "privacyButton");
    a.backButton = toTexture(art::paintButton(ButtonIcon::Back, kButtonTexSize), "backButton");
    a.playAgainButton = toTexture(art::paintButton(ButtonIcon::PlayAgain, kButtonTexSize), "playAgainButton");
    a.exitButton = toTexture(art::paintButton(ButtonIcon::Exit, kButtonTexSize), "exitButton");
    a.panel = toTexture(art::paintPanel(), "panel");
    a.newBestBadge = toTexture(art::paintNewBest(), "newBestBadge");
    a.hudPlate = toTexture(art::paintHudPlate(), "hudPlate");
    a.fuelIcon = toTexture(art::paintFuelIcon(kIconTexSize), "fuelIcon");
    a.coinIcon = toTexture(art::paintCoinIcon(kIconTexSize), "coinIcon");
    return a;
}

namespace {

/// Calls `each` on every texture of the bank, in the order of all().
template <class Bank, class Each> void forEachTexture(Bank& b, Each&& each) {
    // A texture left out here is absent from both all() and slots(). Moving one shifts every later
    // entry, which breaks a file written in the earlier order.
    for (auto* t : {&b.road, &b.grass, &b.playerCar, &b.playerCarCrashed}) {
        each(*t);
    }
    for (auto* list : {&b.trafficCars, &b.fuelCarFrames, &b.cautions, &b.trees}) {
        for (auto& t : *list) {
            each(t);
        }
    }
    each(b.fuelPickupEffect);
    for (auto& t : b.countdown) {
        each(t);
    }
    for (auto* t : {&b.titleLogo, &b.startButton, &b.creditsButton, &b.moreButton, &b.reviewButton,
                    &b.scoreboardButton, &b.privacyButton, &b.backButton, &b.playAgainButton, &b.exitButton,
                    &b.panel, &b.newBestBadge, &b.hudPlate, &b.fuelIcon, &b.coinIcon}) {
        each(*t);
    }
}

} // namespace

// The pointers lead into this bank's own fields and vectors, so they hold only while the bank
// stays in place and its lists are not resized. Entries that resize() adds are null until filled.
std::vector<ArtBank::TexturePtr*> ArtBank::slots() {
    trafficCars.resize(kTrafficLooks);
    fuelCarFrames.resize(kFuelCarFrames);
    // The literal 2 here and the 5 for the count-down repeat the number of pushes in generate().
    cautions.resize(2);
    trees.resize(kTreeLooks);
    countdown.resize(5);
    std::vector<TexturePtr*> v;
    forEachTexture(*this, [&](TexturePtr& t) { v.push_back(&t); });
    return v;
}

// The copies share ownership, so the textures outlive the bank if the caller keeps them. Lists are
// taken at their present size, and unfilled fields come back as null.
std::vector<ArtBank::TexturePtr> ArtBank::all() const {
    std::vector<TexturePtr> v;
    forEachTexture(*this, [&](const TexturePtr& t) { v.push_back(t); });
    return v;
}

} // namespace sk
