// Every setting the program reads is declared: a run through the menu, a game, the ad layer with every
// SDK and the inspector reads nothing that no declaration covers, and every declaration is sound.

#include "ads/engine/AdTrace.h"
#include "app/CommandLine.h"
#include "app/Engine.h"
#include "platform/core/SettingRegistry.h"
#include "platform/input/ScriptedInput.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += n + "\n";
    }
    return out;
}

TEST(SettingsDeclared, ARunReadsOnlyDeclaredSettings) {
    sk::SettingRegistry::clearUndeclaredReads();
    {
        sktest::TestEngine e({.width = 180, .height = 320, .drawing = true, .seed = 1});
        e->settings().set("adconfig.base-url", "http://127.0.0.1:9");
        e->settings().set("ads.dev-all-sdks", "true");
        e->settings().set("ads.inspector", "true");
        e->settings().set("ads.inspector.open", "true");
        sk::installAdTrace(*e);
        sk::ScriptedInput input = sk::ScriptedInput::parse("30 tap 50% 30.5%\n150 tap 50% 47.5%\n"
                                                           "330 tilt 0.3 -1 0\n520 tilt 0 -1 0\n");
        e->setInputSource(&input);
        e->loadSceneNow(sk::app::registerScenes(*e));
        e.run(900);
        e->setInputSource(nullptr);
    }
    EXPECT_EQ(joined(sk::SettingRegistry::undeclaredReads()), "");
}

TEST(SettingsDeclared, EveryDeclarationIsSoundAndListedInTheHelp) {
    EXPECT_EQ(joined(sk::SettingRegistry::problems()), "");
    const std::string help = sk::app::CommandLine::helpText();
    for (const sk::SettingDecl& d : sk::SettingRegistry::all()) {
        EXPECT_FALSE(d.help.empty()) << d.name;
        EXPECT_NE(help.find("  " + std::string(d.name) + " ("), std::string::npos) << d.name;
    }
    // The settings the program has always taken are all still there.
    for (const char* name : {"adconfig.base-url", "service.base-url", "app.data-dir", "ads.preload",
                             "ads.interstitial.wait", "net.reachability", "render.threads", "unitsdk.fill",
                             "unitsdk.unit.Rewarded_Android.latency", "zonesdk.zone.z1.reward-amount",
                             "placementsdk.placement.p1.teardown", "app.developer-keys", "store.host"}) {
        EXPECT_NE(sk::SettingRegistry::find(name), nullptr) << name;
    }
}

} // namespace
