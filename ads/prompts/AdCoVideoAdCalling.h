#pragma once
// The rewarded-video offer: shows the offer button while the ad engine says the offer is available,
// asks the engine for a rewarded video when the button is pressed, and pays the reward once an adapter
// reports a watched video through AdEngine::rewardPending.
//
// The reward moves through: none (rewardPending clear, amountForVideo 0) -> watched (an adapter sets
// rewardPending) -> offered (update() clears the flag, opens the congratulation prompt in the stored
// language and sets amountForVideo) -> claimed (videoOkyBtn or videoOkyBtn1 stores the amount in the
// coin or gem total and sets amountForVideo back to 0). rewardPending is one flag, not a counter: two
// videos reported before the next frame give one reward.
//
// Scene settings: the two offer buttons, the congratulation prompt (with UiLabel objects at the child
// paths "videoBg/lbl", "videoBg/lbl_2", "videoBg/okBtn/Label" and "videoBg/videoAmount") and the coin
// total label. The buttons reach the component by name: "onVideoAddCalling" on the offer button,
// "videoOkyBtn" (coins) or "videoOkyBtn1" (gems) on the claim button.

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

#include <cstdint>

namespace sk {

class AdCoVideoAdCalling : public Component {
    SK_COMPONENT(AdCoVideoAdCalling)

    ObjectRef AdCoButton;
    /// A second offer button; left alone when unset.
    ObjectRef AdCoButton_exit;
    /// The reward waiting to be claimed; 0 when none.
    std::int32_t amountForVideo = 0;
    ObjectRef VideoAddCongoPrompt;
    /// The object whose UiLabel shows the coin total.
    ObjectRef homeCoinsLbl;

    /// Whether the offer is available; the ad engine sets it every frame. Reset for each new runtime.
    inline static thread_local bool is_reward_btn = false;

    /// Closes the congratulation prompt.
    void start() override;
    /// Shows or hides the offer, then turns a pending reward into the prompt.
    void update() override;

    /// Offer button: asks the ad engine for a rewarded video.
    void onVideoAddCalling();
    /// Coin claim button: adds the reward to "Total_money" and shows the new total.
    void videoOkyBtn();
    /// Gem claim button: adds the reward to "Total_gem".
    void videoOkyBtn1();

    void ShowButton();
    void HideButton();
    /// Opens the prompt with its texts and the reward: 50 in the scene "home", 1 elsewhere.
    void RewardRecieved();
    /// Sets the prompt's three texts from "language_select"; an unknown language keeps them as authored.
    void VideoAddCongoPrompt_Language();

    SK_NAMED_METHODS(SK_METHOD(AdCoVideoAdCalling, onVideoAddCalling),
                     SK_METHOD(AdCoVideoAdCalling, videoOkyBtn), SK_METHOD(AdCoVideoAdCalling, videoOkyBtn1))
};

} // namespace sk
