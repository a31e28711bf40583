/*
 * Runs a ZoneSdk sandbox frame by frame and compares the events it raises, joined into one line of
 * text, with what each test expects. The fixture puts a recorder on the SDK's events and keeps the
 * last ad and ad view it was handed, because show and destroy need those objects. Zones must be
 * configured before a request can be filled, and answers come in a later frame, with delays, fill,
 * expiry and outcomes steered by `zonesdk.*` settings. Other tests feed JSON reports straight into
 * the bridge, which turns them into events or log lines, and the last one checks drawn pixels.
 */
#include "platform/adsdk/ZoneSdk.h"
#include "platform/render/RenderSystem.h"

#include "SandboxTest.h"
#include "support/TapSource.h"

#include <gtest/gtest.h>

using namespace sk;
using sktest::centre;
using sktest::TapSource;

namespace {

std::string edgeName(ZoneAdViewEdge e) {
    return e == ZoneAdViewEdge::Top ? "top" : "bottom";
}

/// A ZoneSdk sandbox with zones "inter", "banner" and "coins" (the rewarded one), and a recorder on
/// every event.
class ZoneSandbox : public sktest::SandboxTest<ZoneSdk> {
protected:
    ZoneSandbox() {
        rt.settings().set("zonesdk.currency-zone-id", "coins");
        ZoneSdkEvents& e = sdk.events;
        // The list arrives through a pointer that may be null. "absent" and an empty list are
        // recorded differently, as the SDK can report either.
        e.configured.add([this](const std::shared_ptr<const std::vector<ZoneInfo>>& zones) {
            if (!zones) {
                add("configured absent");
                return;
            }
            std::string s = "configured [";
            for (const ZoneInfo& z : *zones) {
                // The comma is left out only right after the opening bracket, so two zones "a" and
                // "b" become "[a,b]". A rewarded zone carries its mark directly behind its id.
                s += (s.back() == '[' ? "" : ",") + z.id + (z.rewarded ? "(rewarded)" : "");
            }
            add(s + "]");
        });
        // `lastAd` is overwritten by every received ad. After two requests answered in one frame
        // it holds the one received last, so a test that needs an earlier ad has to copy the
        // pointer in time.
        e.interstitialReceived.add([this](const std::shared_ptr<ZoneAd>& ad) {
            lastAd = ad;
            add("received " + ad->zoneId());
        });
        e.interstitialFailed.add([this](const std::string& zone) { add("failed " + zone); });
        e.adOpened.add([this](const std::shared_ptr<ZoneAd>& ad) { add("opened " + ad->zoneId()); });
        e.adClosed.add([this](const std::shared_ptr<ZoneAd>& ad) { add("closed " + ad->zoneId()); });
        e.adExpiring.add([this](const std::shared_ptr<ZoneAd>& ad) { add("expiring " + ad->zoneId()); });
        e.purchaseOffer.add(
            [this](const std::shared_ptr<ZoneAd>& ad, const std::string& product, int engagement) {
                add("offer " + ad->zoneId() + " " + product + " " + std::to_string(engagement));
            });
        e.rewardGranted.add(
            [this](const std::string& zone, bool success, const std::string& name, int amount) {
                add("reward " + zone + (success ? " success " : " no-success ") + name + " " +
                    std::to_string(amount));
            });
        e.customMessage.add(
            [this](const std::string& type, const std::string& m) { add("message " + type + " " + m); });
        // Builds one handler for each ad view event, differing only in the leading word. The inner
        // lambda copies `what`, because it goes on living in the event after this constructor and
        // its locals are gone.
        auto view = [this](const char* what) {
            return [this, what](const std::shared_ptr<ZoneAdView>& v) {
                lastView = v;
                add(std::string(what) + " " + v->zoneId() + " " + edgeName(v->edge()));
            };
        };
        e.adViewLoaded.add(view("view-loaded"));
        e.adViewFailed.add(view("view-failed"));
        e.adViewClicked.add(view("view-clicked"));
        e.adViewOpened.add(view("view-opened"));
        e.adViewClosed.add(view("view-closed"));
        e.adViewLeftApplication.add(view("view-left"));
    }

    /// Configured at once, answers without latency.
    void configured() {
        // Both settings stay at 0 for the rest of the test unless it sets them again, so after
        // this call one frame is enough for an answer. The final clear drops the "configured"
        // line.
        rt.settings().set("zonesdk.configure-delay", "0");
        rt.settings().set("zonesdk.latency", "0");
        sdk.configure("app5a4db0c0de0000a001", {}, {"inter", "banner", "coins"});
        frames(1);
        got.clear();
    }

    std::shared_ptr<ZoneAd> lastAd;
    std::shared_ptr<ZoneAdView> lastView;
};

TEST_F(ZoneSandbox, ConfigurationIsReportedInALaterFrame) {
    ZoneAppOptions options;
    options.userId = "foo";
    sdk.configure("app5a4db0c0de0000a001", options, {"inter", "banner", "coins"});
    EXPECT_EQ(take(), "");
    frames(4); // 0.4 s of the 0.5 s default
    EXPECT_EQ(take(), "");
    EXPECT_FALSE(sdk.isConfigured());
    // This brings the time to 0.6 s, past the 0.5 s delay; until then the SDK does not count as
    // configured.
    frames(2);
    EXPECT_EQ(take(), "configured [inter,banner,coins(rewarded)]");
    EXPECT_TRUE(sdk.isConfigured());
    EXPECT_EQ(sdk.appId(), "app5a4db0c0de0000a001");
    ASSERT_TRUE(sdk.appOptions());
    EXPECT_EQ(sdk.appOptions()->userId, "foo");
    EXPECT_EQ(sdk.calls(), (std::vector<std::string>{"configure 3 zones"}));

    // The test account's currency zone is rewarded without any setting; a setting decides otherwise.
    rt.settings().set("zonesdk.zone.inter.rewarded", "true");
    // "coins" is the zone named by the fixture's currency setting, so it would be rewarded by
    // itself. The setting for the single zone wins over that, and makes "inter" rewarded in the
    // same way.
    rt.settings().set("zonesdk.zone.coins.rewarded", "false");
    sdk.configure("app5a4db0c0de0000a001", {}, {ZoneSdkTestIds::currencyZone, "inter", "coins"});
    frames(6);
    EXPECT_EQ(take(), std::string("configured [") + ZoneSdkTestIds::currencyZone +
                          "(rewarded),inter(rewarded),coins]");
}

TEST_F(ZoneSandbox, ConfigurationWithoutZones) {
    rt.settings().set("zonesdk.configure-delay", "0");
    for (auto [mode, report] : {std::pair{"no-zones", "configured []"}, {"absent", "configured absent"}}) {
        SCOPED_TRACE(mode);
        rt.settings().set("zonesdk.configure", mode);
        sdk.configure("app5a4db0c0de0000a001", {}, {"inter"});
        frames(1);
        EXPECT_EQ(take(), report);
        // A report that names no zones does not count as configured, even though the event was
        // raised. Both modes must leave the SDK refusing requests.
        EXPECT_FALSE(sdk.isConfigured());
        sdk.requestInterstitial("inter", std::nullopt); // nothing is served without zones
        frames(1);
        EXPECT_EQ(take(), "failed inter");
    }
}

TEST_F(ZoneSandbox, InterstitialRequestsFillOrFailPerZone) {
    sdk.requestInterstitial("inter", std::nullopt); // not configured yet
    EXPECT_EQ(take(), "");
    frames(1);
    EXPECT_EQ(take(), "failed inter");

    configured();
    // Set after configured(), which had put the latency to 0. At 0.3 s the two known zones are
    // still waiting after the first frame, so the unknown zone's failure is seen alone.
    rt.settings().set("zonesdk.latency", "0.3");
    sdk.requestInterstitial("inter", std::nullopt);
    sdk.requestInterstitial("elsewhere", ZoneAdOptions{}); // not a configured zone: fails at once
    rt.settings().set("zonesdk.zone.coins.fill", "false");
    sdk.requestInterstitial("coins", ZoneAdOptions{});
    frames(1);
    EXPECT_EQ(take(), "failed elsewhere");
    // Four frames make 0.4 s, past the 0.3 s latency. Both answers fall due together and are
    // reported in the order of the requests.
    frames(3);
    EXPECT_EQ(take(), "received inter, failed coins");
    ASSERT_TRUE(lastAd);
    EXPECT_FALSE(lastAd->id().empty());
}

TEST_F(ZoneSandbox, ShowingPausesTheGameAndReportsTheOutcome) {
    configured();
    // An interstitial: open, closed by the player's tap on its close button.
    sdk.requestInterstitial("inter", std::nullopt);
    frames(1);
    // A copy of the pointer is kept, since the cases below replace `lastAd`, and so that the same
    // ad can be shown a second time.
    std::shared_ptr<ZoneAd> inter = lastAd;
    got.clear();
    sdk.show(*inter);
    EXPECT_TRUE(rt.paused());
    EXPECT_EQ(sdk.fullScreenZone(), "inter");
    frames(1);
    EXPECT_EQ(take(), "opened inter");
    input.tapAt = centre(sdk.fullScreen()->closeButton);
    frames(2);
    EXPECT_EQ(take(), "closed inter");
    EXPECT_FALSE(rt.paused());
    // A second show raises no event and does not pause the game; the log line is the only sign of
    // it.
    sdk.show(*inter); // shown already
    frames(1);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(rt.log().contains("ZoneSdk: show: the ad was shown already"));

    struct Case {
        const char* name;
        const char* settings[2][2];
        bool skip;
        const char* reports;
    };
    // The order of the cases matters, because settings are never reset between them. The 1 s
    // duration of the first case serves all the others, and the last case still has the reward
    // success false and the amount 25 from the second, hence "no-success gems 25". A skipped ad
    // raises no reward event, while an unsuccessful reward does raise one.
    const Case cases[] = {
        {"watched to the end",
         {{"zonesdk.duration", "1"}, {"", ""}},
         false,
         "opened coins, reward coins success coins 10, closed coins"},
        {"success false",
         {{"zonesdk.zone.coins.reward-success", "false"}, {"zonesdk.reward-amount", "25"}},
         false,
         "opened coins, reward coins no-success coins 25, closed coins"},
        {"skipped by the player", {{"", ""}, {"", ""}}, true, "opened coins, closed coins"},
        {"closes by itself, skipped",
         {{"zonesdk.show", "skipped"}, {"", ""}},
         false,
         "opened coins, closed coins"},
        {"closes by itself, completed",
         {{"zonesdk.show", "completed"}, {"zonesdk.reward-name", "gems"}},
         false,
         "opened coins, reward coins no-success gems 25, closed coins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& s : c.settings) {
            if (*s[0]) {
                rt.settings().set(s[0], s[1]);
            }
        }
        sdk.requestInterstitial("coins", ZoneAdOptions{});
        frames(1);
        // Drops "received coins", so that the report starts with "opened".
        got.clear();
        sdk.show(*lastAd);
        ASSERT_TRUE(sdk.fullScreen());
        EXPECT_EQ(sdk.fullScreen()->kind, AdSandboxFullScreen::Kind::Rewarded);
        if (c.skip) {
            // Two frames are 0.2 s of the 1 s video, so the tap lands before the end and the ad
            // counts as skipped.
            frames(2);
            input.tapAt = centre(sdk.fullScreen()->closeButton);
        }
        // 1.3 s is enough for the 1 s video to end by itself. The full screen has to be gone
        // before the next case, since only one ad can be up.
        frames(13);
        EXPECT_EQ(take(), c.reports);
        EXPECT_FALSE(rt.paused());
    }
}

TEST_F(ZoneSandbox, OneFullScreenAdAtATimeAndExpiry) {
    configured();
    // Only ads of zone "inter" get the 1 s life; the "coins" ad has no such setting and is there
    // to hold the screen meanwhile.
    rt.settings().set("zonesdk.zone.inter.expire", "1");
    rt.settings().set("zonesdk.duration", "1");
    sdk.requestInterstitial("inter", std::nullopt);
    sdk.requestInterstitial("coins", std::nullopt);
    frames(1);
    // Ads are received in the order of the requests, so the last one in is "coins". The first
    // "inter" ad is not kept here, yet its expiry is reported later as well.
    auto coins = lastAd;
    got.clear();
    sdk.requestInterstitial("inter", std::nullopt);
    frames(1);
    auto inter = lastAd;
    got.clear();
    sdk.show(*coins);
    // The refused show does not use the ad up: further down the same ad is turned away for having
    // expired, not for having been shown.
    sdk.show(*inter);
    EXPECT_TRUE(rt.log().contains("ZoneSdk: show: another full-screen ad is up"));
    EXPECT_EQ(sdk.fullScreenZone(), "coins");
    // Expiry goes on while the game is paused by the ad, as both "expiring" lines come before
    // "closed coins". Twelve frames are 1.2 s, which covers the 1 s life and the 1 s video.
    frames(12); // the video ends; meanwhile both interstitials expired
    EXPECT_EQ(take(),
              "opened coins, expiring inter, expiring inter, reward coins success coins 10, closed coins");
    sdk.show(*inter);
    EXPECT_TRUE(rt.log().contains("ZoneSdk: show: the ad has expired"));
    EXPECT_FALSE(rt.paused());
}

TEST_F(ZoneSandbox, AdViewsLoadAtTheirEdgeAndDestroyingTwiceIsHarmless) {
    // Even a failed request hands over an ad view that knows its zone and edge, which the recorder
    // reads without a null check.
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Bottom, {}); // before configuration
    frames(1);
    EXPECT_EQ(take(), "view-failed banner bottom");

    configured();
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Bottom, {});
    frames(1);
    EXPECT_EQ(take(), "view-loaded banner bottom");
    // Holding the pointer keeps the ad view object alive after it is destroyed in the SDK, so the
    // second destroy below still has something to refer to. `lastView` alone would move on to the
    // top view.
    auto bottom = lastView;
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Top, {});
    frames(1);
    EXPECT_EQ(take(), "view-loaded banner top");
    auto top = lastView;
    ASSERT_EQ(sdk.adViewsOnScreen().size(), 2u);
    // The list follows the order of loading: the bottom view is at index 0 and the top view at
    // index 1.
    const Rect b = sdk.adViewsOnScreen()[0].rect;
    const Rect t = sdk.adViewsOnScreen()[1].rect;
    EXPECT_EQ(b.y, 0.f);
    EXPECT_EQ(t.y + t.height, rt.screenSize().y);
    EXPECT_EQ(b.width, rt.screenSize().x);

    input.tapAt = centre(t);
    frames(2);
    EXPECT_EQ(take(), "view-clicked banner top");

    sdk.destroy(*bottom);
    sdk.destroy(*bottom);
    sdk.destroy(*top);
    EXPECT_TRUE(sdk.adViewsOnScreen().empty());
    // Every call is counted, also the one that finds its view already destroyed: three calls, one
    // of them a repeat.
    EXPECT_EQ(sdk.destroyCalls(), 3u);
    EXPECT_EQ(sdk.repeatedDestroys(), 1u);

    rt.settings().set("zonesdk.zone.banner.fill", "false");
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Top, {});
    frames(1);
    EXPECT_EQ(take(), "view-failed banner top");
    EXPECT_TRUE(sdk.adViewsOnScreen().empty());
}

TEST_F(ZoneSandbox, BridgeRunsTheAppStepForAnAdViewReportWithoutAnAdView) {
    std::vector<std::string> steps;
    // Records how long the log was when the step ran. The log is cleared after configuring, so 0
    // proves that the step came before the error line.
    size_t logLinesAtStep = 0;
    sdk.setUnmatchedAdViewStep([&](const std::string& report) {
        steps.push_back(report);
        logLinesAtStep = rt.log().lines().size();
    });
    configured();
    rt.log().clear();

    // The sandbox now sends its ad view reports without an "ad_view_id". The bridge cannot find
    // the view, so no event is raised and the app's step gets the raw report text.
    rt.settings().set("zonesdk.adview-report", "no-identity");
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Bottom, {});
    frames(1);
    EXPECT_EQ(take(), ""); // no event: nothing to hand over
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], R"({"event":"ad_view_loaded","zone_id":"banner"})");
    EXPECT_EQ(logLinesAtStep, 0u); // the step runs first, then the error line
    EXPECT_EQ(rt.log().lines().back(),
              std::string("ZoneSdk bridge: error: ad view report names no known ad view: ") + steps[0]);

    // A failure without identity, and a report naming an ad view nobody asked for, go the same way.
    rt.settings().set("zonesdk.fill", "false");
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Bottom, {});
    frames(1);
    // Reports given to the bridge directly are handled within the call, so the third step is
    // counted without another frame. The id is present this time but belongs to no requested view.
    sdk.bridgeReport(R"({"event":"ad_view_loaded","zone_id":"banner","ad_view_id":"view-999"})");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1], R"({"event":"ad_view_failed","zone_id":"banner"})");

    // Reports that cannot be read are only logged; so is a click on no known ad view.
    steps.clear();
    rt.log().clear();
    // The fill is still false from above, so the report spoiled here is a failure, as the first
    // log line at the end shows.
    rt.settings().set("zonesdk.adview-report", "unreadable");
    sdk.requestAdView("banner", ZoneAdSize::banner(), ZoneAdViewEdge::Bottom, {});
    frames(1);
    // The samples cover text that is not JSON, a missing event name, a zone id of the wrong type,
    // a reward without its details and a received ad without an id. Each must be logged word for
    // word and raise nothing.
    for (const char* bad :
         {"not json", R"({"zone_id":"inter"})", R"({"event":"interstitial_failed","zone_id":5})",
          R"({"event":"reward_granted","zone_id":"coins"})",
          R"({"event":"interstitial_received","zone_id":"inter"})"}) {
        sdk.bridgeReport(bad);
        EXPECT_EQ(rt.log().lines().back(), std::string("ZoneSdk bridge: unreadable report: ") + bad);
    }
    sdk.bridgeReport(R"({"event":"ad_view_clicked","zone_id":"banner"})");
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(take(), "");
    // One line from the unreadable request, five from the list and one from the click make seven.
    EXPECT_EQ(rt.log().lines().size(), 7u);
    EXPECT_TRUE(
        rt.log().lines()[0].starts_with("ZoneSdk bridge: unreadable report: {\"event\":\"ad_view_failed\""));
}

TEST_F(ZoneSandbox, BridgeRaisesEveryEventItCanRead) {
    configured();
    sdk.requestInterstitial("inter", std::nullopt);
    frames(1);
    // A purchase offer has to name an ad the bridge knows, so a real one is requested first and
    // its id is spliced into the report.
    const std::string id = lastAd->id();
    got.clear();
    sdk.bridgeReport(R"({"event":"purchase_offer","ad_id":")" + id +
                     R"(","product_id":"gold","engagement":2})");
    sdk.bridgeReport(R"({"event":"custom_message","type":"note","message":"hi"})");
    // The report can be read but names no known ad, so it leaves a log line and no event. That is
    // why only two entries are expected.
    sdk.bridgeReport(R"({"event":"opened","ad_id":"ad-999"})");
    EXPECT_EQ(take(), "offer inter gold 2, message note hi");
    EXPECT_TRUE(rt.log().contains("ZoneSdk bridge: report for an unknown ad"));
}

TEST_F(ZoneSandbox, HandlersAccumulateAndOneFailingDoesNotStopTheRest) {
    int calls = 0;
    // The thrower is added before the two counters. They are reached only if the exception is
    // caught for each handler separately, and its text must then turn up in the log.
    sdk.events.interstitialFailed.add([&](const std::string&) { throw std::runtime_error("handler broke"); });
    sdk.events.interstitialFailed.add([&](const std::string&) { ++calls; });
    sdk.events.interstitialFailed.add([&](const std::string&) { ++calls; });
    // The fixture's own recorder is the fourth handler; it was added first and so has to be
    // counted in.
    EXPECT_EQ(sdk.events.interstitialFailed.handlerCount(), 4u);
    sdk.requestInterstitial("inter", std::nullopt);
    frames(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(take(), "failed inter");
    EXPECT_TRUE(rt.log().contains("handler broke"));
}

TEST(ZoneSandboxDrawing, AdViewsAndFullScreenAdsAreDrawnOverTheGame) {
    Runtime rt({.screenWidth = 360, .screenHeight = 640, .echoLog = false});
    rt.settings().useEnvironment(false);
    RenderSystem& render = rt.addSystem<RenderSystem>(rt);
    ZoneSdk& sdk = rt.addSystem<ZoneSdk>(rt);
    rt.settings().set("zonesdk.configure-delay", "0");
    rt.settings().set("zonesdk.latency", "0");
    std::shared_ptr<ZoneAd> ad;
    sdk.events.interstitialReceived.add([&](const std::shared_ptr<ZoneAd>& a) { ad = a; });
    sdk.configure(ZoneSdkTestIds::appId, {}, {ZoneSdkTestIds::adViewZone, ZoneSdkTestIds::currencyZone});
    rt.step(0.1f);
    sdk.requestAdView(ZoneSdkTestIds::adViewZone, ZoneAdSize::banner(), ZoneAdViewEdge::Top, {});
    rt.step(0.1f);
    ASSERT_EQ(sdk.adViewsOnScreen().size(), 1u);
    // The ad view is on screen after the previous frame; one more frame makes sure it has been
    // drawn before pixels are read.
    rt.step(0.1f);
    const Framebuffer& fb = render.framebuffer();
    // Framebuffer rows count from the top, so row 8 lies in the strip at the upper edge, and row
    // 640 - 8 = 632 must not have its colour.
    EXPECT_EQ(fb.pixel(2, 8), Color::rgb8(24, 28, 44)); // the strip at the top edge
    EXPECT_NE(fb.pixel(2, fb.height() - 8), Color::rgb8(24, 28, 44));

    sdk.requestInterstitial(ZoneSdkTestIds::currencyZone, ZoneAdOptions{});
    // With no latency set, this one frame delivers the ad to the handler above; show needs that
    // object, so the test stops here if it is missing.
    rt.step(0.1f);
    ASSERT_TRUE(ad);
    sdk.show(*ad);
    rt.step(0.1f); // a paused frame: only the sandboxes draw
    ASSERT_TRUE(rt.paused());
    sktest::expectFullScreenAdDrawn(fb, sdk.fullScreen()->closeButton);
    sktest::keepShot(fb, "zonesdk-rewarded.png");
}

} // namespace
