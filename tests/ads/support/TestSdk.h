#pragma once
// An ad SDK that exists only in tests (id 8), to show that one description and one registration line
// bring a new SDK into the whole ad layer. Its adapter answers every full-screen load at once through the
// engine it was given: loaded unless "testsdk.fill" (or "testsdk.slot.<format>.fill") is false.

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdSdkDescription.h"
#include "platform/core/SettingRegistry.h"
#include "platform/scene/Runtime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sktest {

inline constexpr sk::SdkId kTestSdk = static_cast<sk::SdkId>(8);

class TestSdkAdapter : public sk::AdSdkAdapter {
public:
    explicit TestSdkAdapter(sk::Runtime& rt) : m_rt(rt) {}
    void InitializeAds(sk::AdEngine&) override { m_initialised = true; }
    void ShowBanner(sk::AdEngine&, sk::BannerPos) override {}
    void HideBanner(sk::AdEngine&) override {}
    void LoadInterstitial(sk::AdEngine& engine) override { answer(engine, sk::AdFormat::Interstitial); }
    void ShowInterstitial(sk::AdEngine&) override { shown.push_back(sk::AdFormat::Interstitial); }
    void LoadRewarded(sk::AdEngine& engine) override { answer(engine, sk::AdFormat::Rewarded); }
    void ShowRewarded(sk::AdEngine&) override { shown.push_back(sk::AdFormat::Rewarded); }
    sk::AdSdkStatus status(const sk::AdEngine&) const override { return {m_initialised, false}; }

    std::vector<sk::AdFormat> shown;

private:
    void answer(sk::AdEngine& engine, sk::AdFormat format) {
        const sk::Settings& s = m_rt.settings();
        const std::string slot = std::string("testsdk.slot.") + sk::adFormatName(format) + ".fill";
        const std::optional<std::string> fill = s.has(slot) ? s.given(slot) : s.given("testsdk.fill");
        engine.loadAnswered(format, sk::Settings::readBool(fill.value_or("true")).value_or(true));
    }

    sk::Runtime& m_rt;
    bool m_initialised = false;
};

// Its settings, with no sandbox to declare them: the description alone brings them into the registry.
inline constexpr sk::SettingDecl kTestSdkSlotKeys[] = {
    {"fill", sk::SettingType::Bool, "", 0, 0, true, "the test SDK has an ad to give"},
    {"latency", sk::SettingType::Decimal, "", 0, 60, true, "seconds a load takes"},
};
inline constexpr sk::SettingDecl kTestSdkSettings[] = {
    sk::settingText("testsdk.account-id", "", "the test SDK's account"),
};

inline sk::AdSdkDescription testSdkDescription() {
    return {.id = kTestSdk,
            .name = "TestSdk",
            .settingsPrefix = "testsdk",
            .slot = "slot",
            .slotKeys = kTestSdkSlotKeys,
            .sdkSettings = kTestSdkSettings,
            .formats = {sk::AdFormat::Interstitial, sk::AdFormat::Rewarded},
            .developmentOnly = true,
            .install = [](sk::Runtime& rt) -> std::shared_ptr<sk::AdSdkAdapter> {
                return std::make_shared<TestSdkAdapter>(rt);
            }};
}

} // namespace sktest
