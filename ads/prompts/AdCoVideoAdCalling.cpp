/*
 * Polls two static flags once a frame: is_reward_btn switches the offer buttons, and
 * AdEngine::rewardPending is consumed and turned into an open prompt. RewardRecieved parks the
 * amount in amountForVideo until a claim handler pays it into a stored total, zeroes it and closes
 * the prompt. Texts are written into the scene through child paths, so renaming or moving a label
 * under the prompt makes labelAt throw when a reward arrives.
 */
#include "ads/prompts/AdCoVideoAdCalling.h"

#include "ads/engine/AdEngine.h"
#include "platform/core/Error.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/StaticReset.h"
#include "platform/ui/UiWidget.h"
#include "shell/PrefsKeys.h"

#include <string>
#include <string_view>

namespace sk {

SK_STATIC_RESET([] { AdCoVideoAdCalling::is_reward_btn = false; });

namespace {

/// The prompt's texts for one stored language name.
struct PromptTexts {
    std::string_view language;
    std::string_view received; ///< "videoBg/lbl_2"
    std::string_view title;    ///< "videoBg/lbl"
    std::string_view claim;    ///< "videoBg/okBtn/Label"
};

// The names are the stored values as they are written ("france", "japenese"): matched exactly.
constexpr PromptTexts kLanguages[] = {
    {"english", "You have received", "Rewards!", "Claim"},
    {"spanish", "Has recibido", "recompensas!", "Reclamación"},
    {"france", "Vous avez reçu", "Récompenses!", "revendication"},
    {"russian", "Вы получили", "Награды!", "Запрос"},
    {"korean", "당신은 받았습니다", "보상!", "청구"},
    {"portuguese", "Você recebeu", "Recompensas!", "reivindicação"},
    {"japenese", "あなたは受け取った", "報酬！", "請求"},
    {"german", "Du hast erhalten", "Belohnt!", "Anspruch"},
    {"italian", "Hai ricevuto", "Premi!", "Richiesta"},
};

/// The label on the object at `path` inside `root`; a missing object or label is a scene mistake.
UiLabel& labelAt(const ObjectRef& root, std::string_view path) {
    SceneObject& prompt = root.get();
    SceneObject* child = prompt.findChild(path);
    if (!child) {
        throw MissingReferenceError("'" + prompt.name() + "' has no child \"" + std::string(path) + "\"");
    }
    return child->requireComponent<UiLabel>();
}

} // namespace

void AdCoVideoAdCalling::start() {
    VideoAddCongoPrompt->setActive(false);
}

void AdCoVideoAdCalling::update() {
    if (is_reward_btn) {
        ShowButton();
    } else {
        HideButton();
    }
    if (AdEngine::rewardPending) {
        // Cleared before the prompt is built: a flag left set would reopen the prompt and restore
        // the amount every frame, and a throw from labelAt would repeat just as often.
        AdEngine::rewardPending = false;
        RewardRecieved();
    }
}

void AdCoVideoAdCalling::onVideoAddCalling() {
    AdEngine::_instance->videoAd();
}

void AdCoVideoAdCalling::ShowButton() {
    AdCoButton->setActive(true);
    if (AdCoButton_exit) {
        AdCoButton_exit->setActive(true);
    }
}

void AdCoVideoAdCalling::HideButton() {
    AdCoButton->setActive(false);
    if (AdCoButton_exit) {
        AdCoButton_exit->setActive(false);
    }
}

void AdCoVideoAdCalling::RewardRecieved() {
    VideoAddCongoPrompt->setActive(true);
    VideoAddCongoPrompt_Language();
    // Decided by the scene that is active when the reward is handled, not by the one in which the
    // video was asked for.
    amountForVideo = runtime().activeSceneName() == "home" ? 50 : 1;
    labelAt(VideoAddCongoPrompt, "videoBg/videoAmount").text = std::to_string(amountForVideo);
}

void AdCoVideoAdCalling::VideoAddCongoPrompt_Language() {
    // Read at every opening, so a changed setting shows from the next reward on.
    const std::string language = PrefsKeys::language_select.get(PrefsKeys::store(runtime()));
    for (const PromptTexts& t : kLanguages) {
        if (language == t.language) {
            labelAt(VideoAddCongoPrompt, "videoBg/lbl_2").text = t.received;
            labelAt(VideoAddCongoPrompt, "videoBg/lbl").text = t.title;
            labelAt(VideoAddCongoPrompt, "videoBg/okBtn/Label").text = t.claim;
            return;
        }
    }
}

void AdCoVideoAdCalling::videoOkyBtn() {
    PreferenceStore& store = PrefsKeys::store(runtime());
    // The total is read back after the add, so the label shows what the store holds: 120 plus 50
    // reads 170. Zeroing the amount afterwards makes a second press add 0.
    PrefsKeys::Total_money.add(store, amountForVideo);
    homeCoinsLbl->requireComponent<UiLabel>().text = std::to_string(PrefsKeys::Total_money.get(store));
    amountForVideo = 0;
    VideoAddCongoPrompt->setActive(false);
}

void AdCoVideoAdCalling::videoOkyBtn1() {
    PrefsKeys::Total_gem.add(PrefsKeys::store(runtime()), amountForVideo);
    amountForVideo = 0;
    VideoAddCongoPrompt->setActive(false);
}

} // namespace sk
