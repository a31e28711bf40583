#pragma once
// The rewarded-video offer. For now it holds the class-wide flag that the ad engine sets every frame to
// show the offer button; the offer's button handling and the reward prompt are added to this class.

#include "platform/scene/Component.h"

namespace sk {

class AdCoVideoAdCalling : public Component {
    SK_COMPONENT(AdCoVideoAdCalling)

    /// Whether the offer is available; the ad engine sets it every frame, nothing clears it. Reset for
    /// each new runtime by the ad engine's class-wide reset.
    inline static bool is_reward_btn = false;
};

} // namespace sk
