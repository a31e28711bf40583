/*
 * Follows an ad engine from creation through sign-in, frame updates and consent to destruction.
 * The fixture's own engine is created before the social service is installed, so tests that need
 * sign-in or identity add a further engine, which then becomes the shared instance. Sign-in
 * results and destruction take effect on the next rt.step(), so the checks before and after a step
 * differ on purpose. For the Android path a fake Java environment hands out objects, counts the
 * live ones and can fail at a chosen member.
 */
#include "ads/support/EngineFixture.h"

#include "ads/prompts/AdCoVideoAdCalling.h"
#include "platform/core/Error.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/jni/JavaEnv.h"
#include "platform/services/Screen.h"
#include "platform/services/SocialService.h"

#include <optional>
#include <set>

using namespace sk;
using namespace sktest;

namespace {

/// A Java environment with an Android activity, settings and package manager; a named member can be
/// made to fail.
class FakeAndroid : public JavaEnv {
public:
    // An empty optional makes the fake return a null reference, which is how a missing Java string
    // looks to the engine.
    std::optional<std::string> androidId = "a1b2c3";
    std::optional<std::string> version = "2.4.1";
    // Names of classes, fields or methods that throw when reached; check() looks them up before
    // anything is returned.
    std::set<std::string> failing;

protected:
    struct Obj {
        std::string kind;
        std::string text;
    };
    JavaRef make(std::string kind, std::string text = {}) {
        // Ownership passes to the reference: doDeleteLocalRef() deletes the Obj when the reference
        // is released. A new Obj for each call lets liveRefs() expose a reference that was not
        // released.
        return adopt(new Obj{std::move(kind), std::move(text)});
    }
    void check(std::string_view member) {
        if (failing.count(std::string(member))) {
            throw NativeCallError("fake: " + std::string(member) + " failed");
        }
    }
    JavaRef doFindClass(const std::string& name) override {
        check(name);
        return make("class", name);
    }
    JavaRef doGetField(const JavaRef&, Member, std::string_view name, std::string_view) override {
        check(name);
        if (name == "currentActivity") {
            return make("activity");
        }
        if (name == "versionName") {
            return version ? make("string", *version) : JavaRef();
        }
        // A field the fake does not know is an error, so a misspelt or unexpected read does not
        // pass unnoticed.
        throw NativeCallError("fake: no field " + std::string(name));
    }
    Result doCall(const JavaRef&, Member, std::string_view name, const std::string&, const JavaArgs&,
                  const Returns&) override {
        check(name);
        Result r;
        if (name == "getString") {
            r.object = androidId ? make("string", *androidId) : JavaRef();
        } else if (name == "getPackageName") {
            r.object = make("string", "com.games.apps.skarvel");
        } else {
            // Other methods return an object named after the call, which is enough for the engine
            // to go on to the next call in a chain.
            r.object = make(std::string(name));
        }
        return r;
    }
    // The cast holds because the non-null references of this fake come from make().
    std::string doStringValue(const JavaRef& str) override { return static_cast<Obj*>(raw(str))->text; }
    void doDeleteLocalRef(void* ref) noexcept override { delete static_cast<Obj*>(ref); }
};

class Lifecycle : public EngineFixture {
protected:
    Lifecycle() {
        // Fixed values for the device id and the language, so the identity tests can compare exact
        // text.
        rt.settings().set("app.device-id", "device-42");
        rt.settings().set("app.language", "English");
        social = std::make_shared<LocalSocialService>(rt);
        rt.setService<SocialService>(social);
        rt.addSystem<LocalSocialSystem>(social);
        rt.setService<Screen>(std::make_shared<Screen>(rt));
    }
    AdEngine& addEngine() { return rt.createObject("AdEngine2").addComponent<AdEngine>(); }

    std::shared_ptr<LocalSocialService> social;
};

TEST_F(Lifecycle, CreationRegistersTheInstanceAndSignsIn) {
    EXPECT_EQ(AdEngine::_instance.tryGet(), engine); // the fixture's engine had no social service yet
    AdEngine& second = addEngine();
    EXPECT_EQ(AdEngine::_instance.tryGet(), &second);
    // The request is made at creation but its answer arrives with a frame, hence false here and
    // true after the step.
    EXPECT_FALSE(second.is_login);
    rt.step(0.016f);
    EXPECT_TRUE(second.is_login);
    EXPECT_FALSE(engine->is_login);
}

TEST_F(Lifecycle, StartKeepsTheScreenOnAndEveryFrameTheOfferFollowsWhetherAVideoCanBeHad) {
    // Starts as true so that the false after the step can only come from the frame update.
    AdCoVideoAdCalling::is_reward_btn = true;
    rt.step(0.016f);
    EXPECT_EQ(rt.service<Screen>().sleepTimeout, Screen::NeverSleep);
    EXPECT_FALSE(AdCoVideoAdCalling::is_reward_btn) << "no rewarded list yet";
    engine->videoadPriority = ids({3});
    rt.step(0.016f);
    EXPECT_TRUE(AdCoVideoAdCalling::is_reward_btn);
    app->setReachability(NetworkReachability::NotReachable);
    rt.step(0.016f);
    EXPECT_FALSE(AdCoVideoAdCalling::is_reward_btn) << "offline";
    app->setReachability(NetworkReachability::ViaLocalAreaNetwork);
    engine->videoadPriority = ids({7}); // an id without an adapter
    rt.step(0.016f);
    EXPECT_FALSE(AdCoVideoAdCalling::is_reward_btn);
}

TEST_F(Lifecycle, DestructionReleasesThePlacementObjectsInOrder) {
    AdEngine& other = addEngine();
    other.rewardedVideoAd = heldObject<PlacementRewardedVideoAd>();
    other.interstitialAd = heldObject<PlacementInterstitialAd>();
    rt.destroy(other.object());
    rt.destroy(engine->object()); // holds neither
    // rt.destroy() only schedules the destruction. The trace is cleared after both calls, so the
    // releases below must have happened during the step. The interstitial goes first although the
    // rewarded object was assigned first.
    trace.clear();
    rt.step(0.016f);
    EXPECT_EQ(take(), "placement:release(interstitial) placement:release(rewarded)");
}

TEST_F(Lifecycle, ADestroyedEngineIsNotReachedThroughTheInstance) {
    rt.destroy(engine->object());
    rt.step(0.016f);
    EXPECT_FALSE(AdEngine::_instance.alive());
    // Going through the instance of a destroyed engine throws instead of touching a dead object,
    // so callers test alive() or tryGet() first.
    EXPECT_THROW(AdEngine::_instance->HideAds(), MissingReferenceError);
}

TEST_F(Lifecycle, LoginReportsTheValueBeforeTheRequestCompletes) {
    AdEngine& e = addEngine();
    rt.step(0.016f);
    ASSERT_TRUE(e.is_login);
    rt.settings().set("social.fail", "true");
    // Login() returns the flag as it stands, not the outcome: true here although this request is
    // about to fail, and false further down although that one succeeds.
    EXPECT_TRUE(e.Login()); // the request completes later
    rt.step(0.016f);
    EXPECT_FALSE(e.is_login);
    rt.settings().set("social.fail", "false");
    EXPECT_FALSE(e.Login());
    rt.step(0.016f);
    EXPECT_TRUE(e.is_login);
}

TEST_F(Lifecycle, SignInFailureAtCreationLeavesTheFlag) {
    rt.settings().set("social.fail", "true");
    AdEngine& e = addEngine();
    rt.step(0.016f);
    EXPECT_FALSE(e.is_login);
    // With no service at all the failure is logged and Login() still returns normally.
    rt.setService<SocialService>(std::shared_ptr<SocialService>());
    EXPECT_FALSE(e.Login()); // no social service: absorbed
    EXPECT_TRUE(rt.log().contains("ad engine: sign-in request failed"));
}

TEST_F(Lifecycle, DesktopIdentityComesFromThePlatformOnceConsentIsThere) {
    installDesktopActivity(rt, dataDir.string());
    // Consent is withdrawn before the engine is added, because identity is otherwise gathered at
    // creation.
    PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyPending);
    AdEngine& e = addEngine();
    rt.step(0.016f);
    EXPECT_EQ(e.deviceId, "") << "nothing gathered before consent";
    PrefsKeys::isPrivacyPolicy.set(*prefs, PrefsKeys::PrivacyGiven);
    e.consentGiven();
    // No step lies between consentGiven() and these checks, so the values must be complete when
    // the call returns.
    EXPECT_EQ(e.deviceId, "device-42");
    EXPECT_EQ(e.versionName, app->version());
    EXPECT_EQ(e.language, "English");
    EXPECT_EQ(e.osVersion, app->operatingSystem());
    EXPECT_EQ(e.model, app->deviceModel());
    EXPECT_EQ(e.appname, "Skarvel");
    for (auto& [name, value] : e.configurationForm()) {
        EXPECT_FALSE(value.empty()) << name;
    }
}

TEST_F(Lifecycle, AndroidIdentityIsGatheredInOrderAndStopsAtTheFirstFailure) {
    auto android = std::make_shared<FakeAndroid>();
    rt.setService<JavaEnv>(android);
    AdEngine& full = addEngine();
    // Read without a step: the whole sequence has run by the time addEngine() returns.
    EXPECT_EQ(full.android_id, "a1b2c3");
    EXPECT_EQ(full.packageName, "com.games.apps.skarvel");
    EXPECT_EQ(full.versionName, "2.4.1");
    EXPECT_EQ(full.language, "English");
    EXPECT_EQ(full.osVersion, app->operatingSystem());
    EXPECT_EQ(full.model, app->deviceModel());
    EXPECT_EQ(full.deviceId, "device-42");
    EXPECT_EQ(full.appname, app->productName());
    EXPECT_EQ(android->liveRefs(), 0u);

    // No Android ID and no version name: empty texts, and the sequence goes on.
    android->androidId.reset();
    android->version.reset();
    AdEngine& nulls = addEngine();
    EXPECT_EQ(nulls.android_id, "");
    EXPECT_EQ(nulls.versionName, "");
    EXPECT_EQ(nulls.deviceId, "device-42");

    // A failing step 7 keeps what came before it and skips the platform steps after it.
    android->androidId = "zz";
    // The package name is read before getPackageInfo and so survives; the version, language and
    // device id come after it and stay empty.
    android->failing = {"getPackageInfo"};
    AdEngine& partial = addEngine();
    EXPECT_EQ(partial.android_id, "zz");
    EXPECT_EQ(partial.packageName, "com.games.apps.skarvel");
    EXPECT_EQ(partial.versionName, "");
    EXPECT_EQ(partial.language, "");
    EXPECT_EQ(partial.deviceId, "");
    // References must also be released when the sequence is cut short by an exception.
    EXPECT_EQ(android->liveRefs(), 0u);
}

} // namespace
