#include "scenes/GameAssets.h"

namespace sk {

GameAssets& GameAssets::of(Runtime& rt) {
    if (GameAssets* a = rt.findService<GameAssets>()) {
        return *a;
    }
    auto assets = std::make_shared<GameAssets>();
    const auto seed = static_cast<uint32_t>(rt.settings().getInt("art.seed", 1));
    assets->art = ArtBank::generate(seed);
    assets->sound = SoundBank::generate(seed);
    rt.setService<GameAssets>(assets);
    return *assets;
}

} // namespace sk
