// The ad trace and the ads report over an engine whose adapters are the scripted fakes, wrapped as the
// scene set-up wraps the real ones.

#include "ads/inspector/AdsReport.h"
#include "ads/engine/AdTrace.h"
#include "ads/inspector/AdInspector.h"
#include "ads/support/EngineFixture.h"
#include "platform/core/Utf8.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <gtest/gtest.h>

using namespace sk;
using namespace sktest;
using json = nlohmann::ordered_json;

namespace {

// Fixture for the record that AdTrace keeps and the report built from it. Adapter calls made by
// the engine pass through AdTrace::traced() and become events; tests may also write to the record
// directly through adTrace. adsReport() then turns the state into JSON, which events() and sdk()
// cut down for comparison.
class AdsReportTest : public EngineFixture {
protected:
    AdsReportTest() : adTrace(installAdTrace(rt)) {
        // The adapters the base fixture registered are replaced by traced ones; calls to the plain
        // ones would leave no events.
        AdEngine::sdkAdapters.clear();
        AdEngine::sdkAdapters.add(SdkId::UnitSdk, AdTrace::traced(SdkId::UnitSdk, unit));
        AdEngine::sdkAdapters.add(SdkId::ZoneSdk, AdTrace::traced(SdkId::ZoneSdk, zone));
        AdEngine::sdkAdapters.add(SdkId::PlacementSdk, AdTrace::traced(SdkId::PlacementSdk, placement));
        // One step puts the tests in frame 1, the number the first event is checked against.
        rt.step(1.f / 60.f);
    }

    /// The report's events since `from`, as "source: text" joined by " | ".
    static std::string events(const json& report, size_t from = 0) {
        std::string s;
        for (size_t i = from; i < report["events"].size(); ++i) {
            const json& e = report["events"][i];
            s += (s.empty() ? "" : " | ") + e["source"].get<std::string>() + ": " +
                 e["text"].get<std::string>();
        }
        return s;
    }
    // Returns a reference into the report, so the report must outlive it. An id that is not there
    // throws, which fails the test with a clear message.
    static const json& sdk(const json& report, int id) {
        for (const json& s : report["sdks"]) {
            if (s["id"] == id) {
                return s;
            }
        }
        throw std::runtime_error("no SDK " + std::to_string(id) + " in the report");
    }

    AdTrace& adTrace;
};

TEST_F(AdsReportTest, InterstitialFallbackIsRecordedPerSdkWithFramesAndTimes) {
    engine->fulladPriority = ids({3, 4});
    engine->FullsdkArray = ids({3, 4});
    engine->fullAd();
    rt.step(0.5f);
    engine->showAfterResponse(false); // UnitSdk had no fill: on to ZoneSdk
    rt.step(0.5f);
    // Set before the answer, because a positive answer leads straight to ShowInterstitial.
    engine->Ad_interstitial = heldObject<ZoneAd>();
    engine->showAfterResponse(true);

    const json r = adsReport(rt);
    EXPECT_EQ(events(r),
              "engine: OnInterLoadingAd | engine > UnitSdk: LoadInterstitial | "
              "UnitSdk > engine: interstitial failed to load | engine > ZoneSdk: LoadInterstitial | "
              "ZoneSdk > engine: interstitial loaded | engine: OnInterAdLoaded | "
              "engine > ZoneSdk: ShowInterstitial");
    const json& first = r["events"][0];
    const json& last = r["events"].back();
    // The request is made in frame 1, the refusal comes in frame 2 and the show in frame 3. Two
    // steps of 0.5 s lie between the first and last event, hence the 1.0 s below.
    EXPECT_EQ(first["frame"], 1);
    EXPECT_EQ(last["frame"], 3);
    EXPECT_NEAR(last["time"].get<double>() - first["time"].get<double>(), 1.0, 1e-3);

    const json& unitInter = sdk(r, 3)["formats"]["interstitial"];
    EXPECT_EQ(unitInter["state"], "failed");
    // No SDK callback gave a reason here, so the general text is used.
    EXPECT_EQ(unitInter["reason"], "load failed");
    EXPECT_EQ(unitInter["lastLoad"]["result"], "failed");
    EXPECT_NEAR(unitInter["lastLoad"]["answeredAt"].get<double>() -
                    unitInter["lastLoad"]["askedAt"].get<double>(),
                0.5, 1e-3);
    const json& zoneInter = sdk(r, 4)["formats"]["interstitial"];
    EXPECT_EQ(zoneInter["state"], "showing");
    EXPECT_EQ(zoneInter["lastLoad"]["result"], "loaded");
    EXPECT_EQ(zoneInter["shows"], 1);
    EXPECT_EQ(sdk(r, 6)["formats"]["interstitial"]["state"], "idle");
    EXPECT_EQ(r["lists"]["interstitial"]["current"], 4);
    // The index counts from 0: ZoneSdk (4) is second in the list 3, 4.
    EXPECT_EQ(r["lists"]["interstitial"]["index"], 1);
}

TEST_F(AdsReportTest, ATestLoadIsAnsweredToTheInspectorAndNotToTheGamesRequest) {
    engine->fulladPriority = ids({3});
    std::vector<bool> answers;
    // Claims the next interstitial answer for this callback, for a different SDK than the one in
    // the game's list.
    adTrace.claimTestLoad(SdkId::PlacementSdk, AdFormat::Interstitial,
                          [&](bool loaded) { answers.push_back(loaded); });
    EXPECT_TRUE(adTrace.testLoadPending(AdFormat::Interstitial));
    engine->showAfterResponse(true);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(take(), "") << "no event fired and nothing shown for the game";
    EXPECT_FALSE(adTrace.testLoadPending(AdFormat::Interstitial));
    EXPECT_EQ(sdk(adsReport(rt), 6)["formats"]["interstitial"]["state"], "loaded");

    // The claim is used up: the next answer is the game's again, for the game's own request.
    engine->fullAd();
    // Throws away what fullAd() itself recorded, so the next check sees only the effect of the
    // answer.
    take();
    engine->showAfterResponse(true);
    EXPECT_EQ(take(), "OnInterAdLoaded unit:ShowInterstitial");
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(AdsReportTest, SdkCallbacksGiveTheReasonAndEndTheShow) {
    engine->fulladPriority = ids({3});
    engine->fullAd();
    // The callback is heard before the engine gets its answer, and its "no fill" must not be
    // overwritten by the general "load failed" that follows.
    AdTrace::heard(SdkId::UnitSdk, AdFormat::Interstitial, "OnUnitAdFailedToLoad", AdTrace::News::LoadFailed,
                   "no fill");
    engine->showAfterResponse(false);
    json r = adsReport(rt);
    EXPECT_EQ(sdk(r, 3)["formats"]["interstitial"]["state"], "failed");
    EXPECT_EQ(sdk(r, 3)["formats"]["interstitial"]["reason"], "no fill");
    // Events 0 and 1 are the loading event and the LoadInterstitial call, so the callback is event
    // 2.
    EXPECT_EQ(r["events"][2]["source"], "UnitSdk");
    EXPECT_EQ(r["events"][2]["text"], "OnUnitAdFailedToLoad: no fill");

    // A show that ends by a callback, and one that ends when the game runs again after its pause.
    adTrace.engineCall(SdkId::UnitSdk, "ShowInterstitial");
    AdTrace::heard(SdkId::UnitSdk, AdFormat::Interstitial, "OnUnitAdShowComplete", AdTrace::News::ShowEnded,
                   "skipped");
    adTrace.engineCall(SdkId::ZoneSdk, "ShowRewarded");
    rt.setPaused(true);
    // A step while paused must leave the show open. Only the first step after the pause closes it,
    // with the result "closed" because no callback named another.
    rt.step(1.f / 60.f);
    EXPECT_EQ(sdk(adsReport(rt), 4)["formats"]["rewarded"]["state"], "showing");
    rt.setPaused(false);
    rt.step(1.f / 60.f);
    r = adsReport(rt);
    EXPECT_EQ(sdk(r, 3)["formats"]["interstitial"]["state"], "idle");
    EXPECT_EQ(sdk(r, 3)["formats"]["interstitial"]["lastShow"]["result"], "skipped");
    EXPECT_EQ(sdk(r, 4)["formats"]["rewarded"]["state"], "idle");
    EXPECT_EQ(sdk(r, 4)["formats"]["rewarded"]["lastShow"]["result"], "closed");
}

TEST_F(AdsReportTest, KeepsTheLastFiftyEvents) {
    for (int i = 0; i < 60; ++i) {
        adTrace.note("test", std::to_string(i));
    }
    const json r = adsReport(rt);
    ASSERT_EQ(r["events"].size(), AdTrace::kEventCapacity);
    // Of the 60 notes, 0 to 59, the first 10 are pushed out by a capacity of 50, so the oldest one
    // left is "10".
    EXPECT_EQ(r["events"][0]["text"], "10");
    EXPECT_EQ(r["events"].back()["text"], "59");
}

TEST_F(AdsReportTest, RequestsMarkUnsupportedIdsAndTheTextReportSaysSo) {
    adTrace.requestSent(AdFormat::Banner, "http://127.0.0.1:1/sdk/banner.aspx");
    rt.step(0.25f);
    adTrace.requestAnswered(AdFormat::Banner, false, 200, "", "3#6#x");
    // Id 6 has an adapter in this fixture and is still reported as unsupported for banners, so
    // being registered is not enough to count as supported.
    adTrace.requestParsed(AdFormat::Banner, {3, 6}, std::nullopt, "piece 3 is not an SdkId");
    adTrace.requestSent(AdFormat::Rewarded, "http://127.0.0.1:1/sdk/reward.aspx");
    adTrace.requestAnswered(AdFormat::Rewarded, true, 503, "HTTP 503", "");
    engine->bannerPriority = ids({3});
    // A static member of AdEngine, so it is set on the class and not on the fixture's engine.
    AdEngine::rewardPending = true;

    const json r = adsReport(rt);
    const json& banner = r["requests"]["banner"];
    EXPECT_EQ(banner["state"], "answered");
    EXPECT_EQ(banner["status"], 200);
    // The quarter second is the single step between sending and answering; time in the record
    // moves with the runtime's frames, not with the wall clock.
    EXPECT_NEAR(banner["tookSeconds"].get<double>(), 0.25, 1e-3);
    EXPECT_EQ(banner["parsed"], json::parse(R"([{"id":3,"supported":true},{"id":6,"supported":false}])"));
    EXPECT_EQ(r["requests"]["rewarded"]["state"], "failed");
    EXPECT_EQ(r["requests"]["interstitial"]["state"], "not sent");
    EXPECT_TRUE(r["reward"]["pending"].get<bool>());

    const std::string text = adsReportText(r);
    // Lines ending in "\n" must match up to the end of the line. The rewarded line stops after the
    // status, leaving the rest of it open.
    for (const char* line : {"  banner: answered, http://127.0.0.1:1/sdk/banner.aspx, HTTP 200, 0.250 s\n",
                             "    parsed: 3 6(unsupported)\n", "    not read: piece 3 is not an SdkId\n",
                             "  rewarded: failed, http://127.0.0.1:1/sdk/reward.aspx, HTTP 503",
                             "  interstitial: not sent\n", "reward pending: yes\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
    }
}

TEST_F(AdsReportTest, ConfigurationIsPostedAgainOnlyAfterConsent) {
    // A first launch: the privacy policy is not accepted yet.
    PrefsKeys::isPrivacyPolicy.set(rt.service<PreferenceStore>(), PrefsKeys::PrivacyPending);
    AdEngine& fresh = rt.createObject("AdEngine2").addComponent<AdEngine>();
    ASSERT_EQ(AdEngine::_instance.tryGet(), &fresh);
    // Gives the lists some content, so that clearing them before the consent check would be
    // noticed.
    fresh.bannerPriority = ids({3});
    AdInspector inspector(rt);
    EXPECT_EQ(inspector.perform(AdInspector::Action::RepostConfiguration),
              "no consent yet: nothing is posted");
    EXPECT_EQ(fresh.bannerPriority, ids({3})) << "the lists are kept";
    EXPECT_EQ(adsReport(rt)["requests"]["banner"]["state"], "not sent");
}

// Uses no fixture, so neither an engine nor a trace exists. "not recorded" then differs from "not
// sent", which means that a trace exists but saw no request.
TEST(AdsReportWithoutEngine, SaysThereIsNoEngineAndNoRecord) {
    Runtime rt({.echoLog = false});
    const json r = adsReport(rt);
    EXPECT_FALSE(r["engine"].get<bool>());
    EXPECT_FALSE(r["traced"].get<bool>());
    EXPECT_EQ(r["requests"]["banner"]["state"], "not recorded");
    EXPECT_TRUE(r["events"].empty());
    EXPECT_NE(adsReportText(r).find("Ad engine: none"), std::string::npos);
}

} // namespace

TEST_F(AdsReportTest, AReplyThatIsNotUtf8IsWrittenAsValidJsonAndCopiedAsValidText) {
    // Bytes a server may send: a stray continuation byte, a truncated sequence, Latin-1, an overlong '/'.
    const std::string body = "3#\x80#\xE2\x82#caf\xE9#\xC0\xAF";
    adTrace.requestSent(AdFormat::Banner, "http://127.0.0.1:1/sdk/banner.aspx");
    adTrace.requestAnswered(AdFormat::Banner, false, 200, "", body);
    // The problem text carries a bad byte as well, because it goes into the report beside the
    // body.
    adTrace.requestParsed(AdFormat::Banner, {3}, std::nullopt, "piece \xFF is not an SdkId");

    const json r = adsReport(rt);
    const std::string written = r.dump(2); // throws on any text that is not UTF-8
    // One U+FFFD replaces each bad byte, not each broken sequence: the two bytes E2 82 give two
    // marks, as does C0 AF, while the lone 80 and E9 give one each.
    EXPECT_EQ(r["requests"]["banner"]["body"], "3#\uFFFD#\uFFFD\uFFFD#caf\uFFFD#\uFFFD\uFFFD");
    EXPECT_EQ(json::parse(written), r);
    const std::string text = adsReportText(r);
    // Repairing the text again changes nothing, which shows that it was valid UTF-8 already.
    EXPECT_EQ(toValidUtf8(text), text);
    EXPECT_NE(text.find("body: \"3#\uFFFD#"), std::string::npos) << text;
}
