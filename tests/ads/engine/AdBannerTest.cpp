/*
 * Runs the ad engine's banner path against fake SDK adapters whose calls land in a trace, which
 * the tests compare as text. Ids 3, 4 and 6 stand for UnitSdk, ZoneSdk and PlacementSdk.
 * initializebannerSdk filters bannerPriority by the supported set and initialises the current SDK;
 * UnHideAds stores the wish in is_banner and asks the SDK in bannerId; Banner_load_failed steps
 * along the list; HideAds drops the wish. Engine and trace are shared by all cases of a table, so
 * each loop resets the state it depends on before acting.
 */
#include "ads/support/EngineFixture.h"

using namespace sk;
using namespace sktest;
using sk::SdkId;

namespace {

class Banner : public EngineFixture {};

TEST_F(Banner, InitialisationAfterTheReply) {
    struct Case {
        const char* name;
        std::vector<int> reply;
        // bannerId going in. An id that the filter removes nothing for is kept, but an empty reply
        // puts it back to 3.
        int bannerBefore;
        std::vector<int> list;
        int bannerAfter;
        const char* trace;
        const char* shown; ///< what the next UnHideAds asks for
    };
    // With this fixture only 3 passes the filter. {6, 3} shrinks to {3}; {4, 6} shrinks to
    // nothing, yet the current id 3 is still initialised. With id 7 there is no SDK to initialise.
    // An empty reply turns id 4 into 3 and initialises nothing.
    const Case cases[] = {
        {"6#3", {6, 3}, 3, {3}, 3, "unit:InitializeAds", "unit:ShowBanner(bottom)"},
        {"4#6 still initialises the current id", {4, 6}, 3, {}, 3, "unit:InitializeAds", ""},
        {"4#6 with an id of no SDK", {4, 6}, 7, {}, 7, "", ""},
        {"empty reply", {}, 4, {}, 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->bannerPriority.clear();
        for (int v : c.reply) {
            engine->bannerPriority.push_back(static_cast<SdkId>(v));
        }
        engine->bannerId = static_cast<SdkId>(c.bannerBefore);
        engine->is_banner = false;
        trace.clear();
        engine->initializebannerSdk();
        std::vector<SdkId> expected;
        for (int v : c.list) {
            expected.push_back(static_cast<SdkId>(v));
        }
        EXPECT_EQ(engine->bannerPriority, expected);
        EXPECT_EQ(engine->bannerId, static_cast<SdkId>(c.bannerAfter));
        EXPECT_EQ(take(), c.trace);
        // The banner is asked for through the list only: with none left nothing is shown, though the
        // wish is kept.
        engine->UnHideAds();
        EXPECT_TRUE(engine->is_banner);
        EXPECT_EQ(take(), c.shown);
        // A wish alone is not enough: is_banner is true in every case here, but the answer is
        // false when the list ended up empty.
        EXPECT_EQ(engine->bannerWantedFrom(engine->bannerId), !expected.empty());
        engine->HideAds();
        EXPECT_FALSE(engine->is_banner);
        trace.clear();
    }
}

// The banner list arrives late (a slow configuration server): a banner wanted on the screen that is up
// then comes with the list; one wanted and hidden again (a run started meanwhile), or never wanted,
// waits for the next request.
TEST_F(Banner, ALateListBringsTheBannerWantedOnTheScreenThatIsUp) {
    struct Case {
        const char* name;
        void (*before)(AdEngine&); ///< what the game asked for while the list was not in
        std::vector<int> reply;
        const char* trace; ///< what the list's arrival does
        bool wanted;       ///< is_banner afterwards
    };
    const Case cases[] = {
        {"game over before the list",
         [](AdEngine& e) { e.UnHideAds(); },
         {3},
         "unit:InitializeAds unit:ShowBanner(bottom)",
         true},
        {"at the top before the list",
         [](AdEngine& e) { e.UnHideAds(true); },
         {3},
         "unit:InitializeAds unit:ShowBanner(top)",
         true},
        {"wanted, then a run started",
         [](AdEngine& e) {
             e.UnHideAds();
             e.HideAds();
         },
         {3},
         "unit:InitializeAds",
         false},
        {"the list arrives during a run", [](AdEngine& e) { e.HideAds(); }, {3}, "unit:InitializeAds", false},
        {"wanted, and the filter empties the list",
         [](AdEngine& e) { e.UnHideAds(); },
         {4, 6},
         "unit:InitializeAds",
         true},
        {"wanted, and the reply is empty or failed", [](AdEngine& e) { e.UnHideAds(); }, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list must be empty while before() runs, since that stands for the time before the
        // server's answer.
        engine->bannerPriority.clear();
        engine->bannerId = SdkId::UnitSdk;
        engine->is_banner = false;
        c.before(*engine);
        EXPECT_EQ(take(), "") << "no SDK is asked before the list is in";
        EXPECT_FALSE(engine->bannerWantedFrom(SdkId::UnitSdk));
        engine->bannerPriority.clear();
        for (int v : c.reply) {
            engine->bannerPriority.push_back(static_cast<SdkId>(v));
        }
        // With is_banner still set and an entry left, this call shows the banner itself, right
        // after initialising and at the position asked for earlier. For {4, 6} the filter leaves
        // no entry, so only the initialisation is traced and the wish stays.
        engine->initializebannerSdk();
        EXPECT_EQ(take(), c.trace);
        EXPECT_EQ(engine->is_banner, c.wanted);
        // Whatever came before, the next request shows the banner when there is a list, and HideAds
        // hides it.
        engine->UnHideAds();
        EXPECT_EQ(take(), engine->bannerPriority.empty() ? "" : "unit:ShowBanner(bottom)");
        // HideAds reaches UnitSdk only once it is initialised, so the flag is raised here to make
        // the call visible in the trace.
        unit->initialized = true;
        engine->HideAds();
        EXPECT_EQ(take(), "unit:HideBanner");
        EXPECT_FALSE(engine->is_banner);
        // Lowered again, or the HideAds inside a later case's before() would leave unit:HideBanner
        // in a trace expected to be empty.
        unit->initialized = false;
    }
}

TEST_F(Banner, RingWithWrap) {
    // Admits 6 as well, so that both entries survive the filter and the index can go 0, 1 and back
    // to 0.
    engine->BannersdkArray = ids({3, 6});
    engine->bannerPriority = ids({3, 6});
    engine->initializebannerSdk();
    EXPECT_EQ(take(), "unit:InitializeAds");

    engine->Banner_load_failed();
    EXPECT_EQ(engine->bannerPriorityIndex, 1);
    EXPECT_EQ(engine->bannerId, SdkId::PlacementSdk);
    EXPECT_EQ(take(), "placement:initialize");

    engine->UnHideAds();
    EXPECT_EQ(take(), "placement:LoadBanner(2)");

    // A banner is wanted by now, yet moving on traces only the initialisation, unlike a late list,
    // which also shows the banner.
    engine->Banner_load_failed();
    EXPECT_EQ(engine->bannerPriorityIndex, 0);
    EXPECT_EQ(engine->bannerId, SdkId::UnitSdk);
    EXPECT_EQ(take(), "unit:InitializeAds");
    EXPECT_EQ(engine->change_bannerPriority(), SdkId::PlacementSdk);
}

// With no entry to step to, id and index stay put and the current SDK is initialised.
TEST_F(Banner, FailureWithAnEmptyListKeepsTheCurrentSdk) {
    engine->Banner_load_failed();
    EXPECT_EQ(engine->bannerId, SdkId::UnitSdk);
    EXPECT_EQ(engine->bannerPriorityIndex, 0);
    EXPECT_EQ(take(), "unit:InitializeAds");
}

TEST_F(Banner, ShowBySdk) {
    engine->BannersdkArray = ids({3, 4, 6});
    // Filled so that UnHideAds asks an SDK at all; which one is then chosen by setting bannerId
    // directly, not through the index.
    engine->bannerPriority = ids({3, 4, 6});

    engine->UnHideAds();
    engine->UnHideAds(true);
    engine->UnHideAds(false);
    EXPECT_EQ(take(), "unit:ShowBanner(bottom) unit:ShowBanner(top) unit:ShowBanner(bottom)");

    engine->bannerId = SdkId::PlacementSdk;
    // PlacementSdk takes the position as a number: 2 for bottom, 1 for top.
    engine->UnHideAds();
    engine->UnHideAds(true);
    EXPECT_EQ(take(), "placement:LoadBanner(2) placement:LoadBanner(1)");

    // ZoneSdk before its configuration: the wish is kept, nothing is requested.
    engine->bannerId = SdkId::ZoneSdk;
    engine->UnHideAds();
    EXPECT_TRUE(engine->is_banner);
    EXPECT_EQ(take(), "");
    engine->HideAds();
    EXPECT_FALSE(engine->is_banner);
    // The flag is static, shared by all engines. Setting it by hand requests nothing; the next
    // UnHideAds does.
    AdEngine::is_zone_configured = true;
    engine->UnHideAds();
    engine->UnHideAds(true);
    EXPECT_EQ(take(), "zone:RequestBannerAd(bottom) zone:RequestBannerAd(top)");

    engine->bannerId = SdkId::ReservedSdk7;
    engine->UnHideAds();
    EXPECT_EQ(take(), "");
}

TEST_F(Banner, UnHideWithAnEmptyListAsksNoSdkButKeepsTheWish) {
    engine->UnHideAds();
    engine->UnHideAds(true);
    EXPECT_TRUE(engine->is_banner);
    EXPECT_FALSE(engine->bannerWantedFrom(SdkId::UnitSdk)) << "no list: no SDK serves a banner";
    EXPECT_EQ(take(), "");
}

TEST_F(Banner, HideActsOnEverySdk) {
    engine->is_banner = true;
    engine->HideAds();
    EXPECT_FALSE(engine->is_banner);
    EXPECT_EQ(take(), ""); // UnitSdk is asked only once it has completed initialisation

    unit->initialized = true;
    // Two held views, but a single Destroy_adview call is expected to empty the list.
    engine->arrayList = {heldObject<ZoneAdView>(), heldObject<ZoneAdView>()};
    engine->adView = heldObject<PlacementAdView>();
    engine->HideAds();
    EXPECT_EQ(take(), "unit:HideBanner zone:Destroy_adview placement:release(adView)");
    EXPECT_TRUE(engine->arrayList.empty());
    EXPECT_TRUE(engine->adView); // the field keeps its reference
}

TEST_F(Banner, NoAdapterPluggedInDoesNothing) {
    // Empties the static adapter table, so every engine call below finds no SDK to pass work to.
    AdEngine::sdkAdapters = {};
    engine->bannerPriority = ids({3});
    engine->initializebannerSdk();
    engine->UnHideAds();
    engine->HideAds();
    engine->fulladPriority = ids({3});
    engine->fullAd();
    // Reports a loaded ad though no SDK was asked; this too must leave the trace empty.
    engine->showAfterResponse(true);
    EXPECT_EQ(take(), ""); // no SDK can load: no prompt
}

} // namespace
