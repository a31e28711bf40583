#include "ads/prompts/AdPromptsScene.h"

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "ads/prompts/AdLoading.h"
#include "ads/prompts/LoadingAd.h"

#include "platform/tween/TweenSystem.h"
#include "platform/ui/UiWidget.h"
#include "platform/ui/WidgetBuilder.h"
#include "shell/PrefsKeys.h"
#include <algorithm>

#include <string>

namespace sk {

namespace {

using TexturePtr = std::shared_ptr<Texture>;

constexpr int kPromptDepth = 300;
constexpr int kOfferDepth = 100;

const Color kDim{0.02f, 0.03f, 0.08f, 0.72f};
const Color kPlainPanel = Color::rgb8(44, 46, 128);
const Color kTitle = Color::white();
const Color kBody = Color::rgb8(214, 222, 255);
const Color kGold = Color::rgb8(255, 206, 64);

/// Takes the taps that land on the dimmed screen around a prompt, so that widget buttons underneath do
/// not react while the prompt is up.
class PromptBlocker : public Component {
    SK_COMPONENT(PromptBlocker)
public:
    void Block() {}
    SK_NAMED_METHODS(SK_METHOD(PromptBlocker, Block))
};

/// Gives its object a short springy pop each time it is shown.
class PromptPop : public Component {
    SK_COMPONENT(PromptPop)
public:
    void onEnable() override {
        if (TweenSystem* tweens = runtime().findSystem<TweenSystem>()) {
            tweens->stopAll(object());
            transform().localScale = {1, 1, 1};
            TweenParams p;
            p.time = 0.4f;
            tweens->punchScale(object(), {0.07f, 0.07f, 0}, p);
        }
    }
    void onDisable() override {
        if (TweenSystem* tweens = runtime().findSystem<TweenSystem>()) {
            tweens->stopAll(object());
        }
        transform().localScale = {1, 1, 1};
    }
};

/// The widget builder with the prompts' own pieces: the dimming, the panel and the green button.
class PromptBuilder : public WidgetBuilder {
public:
    using WidgetBuilder::WidgetBuilder;

    /// The full-screen dimming behind a prompt; it swallows taps meant for what lies under it.
    void dim(SceneObject& prompt, int depth) {
        SceneObject& d = sprite("Dim", &prompt, {0, 0}, {6000, 6000}, nullptr, depth, kDim);
        d.addComponent<PromptBlocker>();
        bind(d, d, "Block");
    }

    /// A panel of `size`, with its pop; the title band of the game's panel art lies at titleY().
    SceneObject& panel(const char* name, SceneObject& prompt, Vec2 size, const AdPromptArt& art, int depth) {
        // The prompt keeps its margin on a narrow phone; the panel's own scale is its pop's.
        prompt.addComponent<UiFitWidth>([&](UiFitWidth& f) { f.width = size.x; });
        SceneObject& p =
            sprite(name, &prompt, {0, 0}, size, art.panel, depth, art.panel ? Color::white() : kPlainPanel);
        p.addComponent<PromptPop>();
        return p;
    }

    /// The centre of the panel art's title band (rows 40 to 128 of 640) on a panel `height` tall.
    static float titleY(float height) { return height * (0.5f - 84.f / 640.f); }

    /// A green pill button with a caption in the child "Label".
    SceneObject& button(const char* name, SceneObject* parent, Vec2 at, Vec2 size, const char* caption,
                        float fontSize, int depth) {
        const AdPromptPictures& pics = AdPromptPictures::shared();
        // The face spans rows 8..152 of the 176-pixel picture: lift the caption onto it.
        SceneObject& b = sprite(name, parent, at, size, pics.greenButton, depth);
        label("Label", &b, {0, size.y * 0.06f}, {size.x, size.y}, caption, fontSize, depth + 1,
              Color::white(), true);
        return b;
    }
};

/// The loading prompt of one ad format: a video sign, a short wait line and the progress bar.
SceneObject& loadingPrompt(PromptBuilder& b, SceneObject& parent, const char* name, const AdPromptArt& art,
                           int depth) {
    const AdPromptPictures& pics = AdPromptPictures::shared();
    SceneObject& prompt = b.group(name, &parent, {0, 0});
    b.dim(prompt, depth);
    const Vec2 size{580, 620};
    SceneObject& panel = b.panel("Panel", prompt, size, art, depth + 1);
    b.label("Title", &panel, {0, PromptBuilder::titleY(size.y)}, {540, 80}, "Loading Ad", 48, depth + 2,
            kTitle, true);
    b.sprite("Glow", &panel, {0, 70}, {300, 300}, pics.glow, depth + 2);
    b.sprite("Icon", &panel, {0, 70}, {170, 170}, pics.offerButton, depth + 3);
    b.label("Wait", &panel, {0, -60}, {520, 50}, "Please wait a moment...", 34, depth + 2, kBody, false);
    SceneObject& bar = b.sprite("Bar", &panel, {0, -145}, {460, 58}, pics.barTrack, depth + 2);
    // The fill is inset in the track and grows from its left end.
    SceneObject& fill = b.sprite("Fill", &bar, {0, 0}, {444, 42}, pics.barFill, depth + 3);
    fill.getComponent<UiSprite>()->fillAmount = 0;
    SceneObject& percent =
        b.label("Percentage", &panel, {0, -215}, {300, 56}, "0%", 40, depth + 2, kGold, true);
    prompt.addComponent<LoadingAd>([&](LoadingAd& l) {
        l.loading = *fill.getComponent<UiSprite>();
        l.PERCENTAGE = *percent.getComponent<UiLabel>();
    });
    prompt.setActive(false);
    return prompt;
}

SceneObject& sorryPrompt(PromptBuilder& b, SceneObject& parent, const AdPromptArt& art, int depth) {
    const AdPromptPictures& pics = AdPromptPictures::shared();
    SceneObject& prompt = b.group("SorryPrompt", &parent, {0, 0});
    b.dim(prompt, depth);
    const Vec2 size{580, 600};
    SceneObject& panel = b.panel("Panel", prompt, size, art, depth + 1);
    b.label("Title", &panel, {0, PromptBuilder::titleY(size.y)}, {540, 80}, "Sorry!", 50, depth + 2, kTitle,
            true);
    b.sprite("Badge", &panel, {0, 80}, {150, 150}, pics.alertBadge, depth + 2);
    b.label("Body", &panel, {0, -52}, {520, 110}, "No video is available right now.\nPlease try again later.",
            32, depth + 2, kBody, false);
    SceneObject& ok = b.button("OkBtn", &panel, {0, -190}, {290, 100}, "OK", 46, depth + 2);
    b.bind(ok, parent, "SorryOk");
    prompt.setActive(false);
    return prompt;
}

} // namespace

void addAdPrompts(Runtime& rt, const AdPromptArt& art) {
    rt.build([&] {
        PromptBuilder b(rt);
        SceneObject& root = rt.createObject("AdLoading");
        SceneObject& loading = loadingPrompt(b, root, "LoadingPrompt", art, kPromptDepth);
        SceneObject& inter = loadingPrompt(b, root, "InterLoadingPrompt", art, kPromptDepth);
        // The interstitial's bar runs over the game over's wait for it (the ad engine's
        // "ads.interstitial.wait").
        const double wait = rt.settings().getDouble("ads.interstitial.wait");
        inter.requireComponent<LoadingAd>().enabledTime = static_cast<float>(std::clamp(wait, 0.1, 15.0));
        // The sorry prompt can open as a loading prompt closes: keep it above both.
        SceneObject& sorry = sorryPrompt(b, root, art, kPromptDepth + 20);
        root.addComponent<AdLoading>([&](AdLoading& a) {
            a.LoadingPrompt = loading;
            a.SorryPrompt = sorry;
            a.InterLoadingPrompt = inter;
        });
    });
}

AdCoVideoAdCalling& addRewardOffer(Runtime& rt, const AdPromptArt& art, const RewardOfferLayout& layout) {
    AdCoVideoAdCalling* offer = nullptr;
    rt.build([&] {
        const AdPromptPictures& pics = AdPromptPictures::shared();
        PromptBuilder b(rt);
        SceneObject& root = rt.createObject("AdCoVideoAdCalling");

        SceneObject& button =
            b.sprite("AdCoButton", nullptr, layout.offerButton, {140, 140}, pics.offerButton, kOfferDepth);
        b.bind(button, root, "onVideoAddCalling");
        if (art.coinIcon) {
            b.sprite("CoinBadge", &button, {46, -40}, {60, 60}, art.coinIcon, kOfferDepth + 1);
        }
        SceneObject& tag = b.sprite("FreeTag", &button, {0, -86}, {118, 40}, pics.darkPill, kOfferDepth + 1);
        b.label("Label", &tag, {0, 0}, {118, 40}, "FREE", 26, kOfferDepth + 2, kGold, true);

        SceneObject& total =
            b.sprite("CoinTotal", nullptr, layout.coinTotal, {210, 66}, pics.darkPill, kOfferDepth);
        if (art.coinIcon) {
            b.sprite("Coin", &total, {-72, 0}, {58, 58}, art.coinIcon, kOfferDepth + 1);
        }
        int coins = 0;
        if (PreferenceStore* store = rt.findService<PreferenceStore>()) {
            coins = PrefsKeys::Total_money.get(*store);
        }
        SceneObject& coinsLbl = b.label("homeCoinsLbl", &total, {26, 0}, {130, 60}, std::to_string(coins), 36,
                                        kOfferDepth + 1, Color::white(), true, TextAnchor::MiddleLeft);

        // The congratulation prompt: its labels sit at the child paths the offer sets.
        const int depth = kPromptDepth + 10;
        SceneObject& prompt = b.group("VideoAddCongoPrompt", &root, {0, 0});
        b.dim(prompt, depth);
        const Vec2 size{600, 700};
        SceneObject& bg = b.panel("videoBg", prompt, size, art, depth + 1);
        b.label("lbl", &bg, {0, PromptBuilder::titleY(size.y)}, {560, 84}, "Well done!", 50, depth + 2,
                kTitle, true);
        b.label("lbl_2", &bg, {0, 160}, {560, 56}, "Your reward is ready", 38, depth + 2, kBody, false);
        // The coin in a burst of light, the amount under it.
        b.sprite("Glow", &bg, {0, 50}, {380, 380}, pics.glow, depth + 2);
        if (art.coinIcon) {
            b.sprite("Coin", &bg, {0, 50}, {150, 150}, art.coinIcon, depth + 3);
        }
        b.label("videoAmount", &bg, {0, -72}, {300, 100}, "0", 84, depth + 3, kGold, true);
        SceneObject& ok = b.button("okBtn", &bg, {0, -210}, {360, 112}, "Collect", 44, depth + 2);
        b.bind(ok, root, layout.currency == RewardCurrency::Coins ? "videoOkyBtn" : "videoOkyBtn1");

        offer = &root.addComponent<AdCoVideoAdCalling>([&](AdCoVideoAdCalling& a) {
            a.AdCoButton = button;
            a.VideoAddCongoPrompt = prompt;
            a.homeCoinsLbl = coinsLbl;
        });
    });
    return *offer;
}

} // namespace sk
