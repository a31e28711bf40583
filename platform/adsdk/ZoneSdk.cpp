/*
 * Plays both halves of an ad SDK in one object: the app's calls update native-side records and
 * queue JSON texts, and the bridge parses those texts and raises the events the app listens to.
 * Each half keeps its own maps, tied together by the generated ad and ad view ids. Requests are
 * refused until a configuration answer with zones has been delivered, so configure comes first.
 * tick moves the queue's clock and handles the full-screen ad and taps, while deliverDue hands
 * over what is due. Native records change before their report goes out, so a handler can act on
 * them at once.
 */
#include "platform/adsdk/ZoneSdk.h"

#include "platform/core/SettingRegistry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
// The sandbox's test ads: for every zone ("zonesdk.fill") and for one ("zonesdk.zone.<id>.fill").
const sk::SettingDecl kZoneKeys[] = {
    sk::settingBool("fill", true, "the sandbox has an ad to give").fromAddress(),
    sk::settingDecimal("latency", "0.5", 0, 3600, "seconds a load takes").fromAddress(),
    sk::settingText("show", "watch",
                    "how a shown ad ends: watch (the player closes it), completed or skipped")
        .fromAddress(),
    sk::settingDecimal("duration", "5", 0, 3600, "seconds a shown ad lasts").fromAddress(),
    sk::settingDecimal("expire", "0", 0, 86400, "seconds after its load that an ad expires (0: never)")
        .fromAddress(),
    {"rewarded", sk::SettingType::Bool, "", 0, 0, true,
     "the zone is a rewarded one (default: the currency zone)"},
    sk::settingBool("reward-success", true, "a watched rewarded ad grants its reward").fromAddress(),
    sk::settingText("reward-name", "coins", "the name of the reward").fromAddress(),
    sk::settingInt("reward-amount", "10", 0, 1'000'000, "the amount of the reward").fromAddress(),
    sk::settingText("adview-report", "normal",
                    "how the banner view reports: normal, no-identity or unreadable")
        .fromAddress(),
};
SK_DECLARE_SETTINGS_PER_ID("zonesdk.", "zone.", kZoneKeys);
const sk::SettingDecl kSettings[] = {
    sk::settingDecimal("zonesdk.configure-delay", "0.5", 0, 3600, "seconds the sandbox takes to configure")
        .fromAddress(),
    sk::settingText("zonesdk.configure", "zones", "what configuring reports: zones, no-zones or absent")
        .fromAddress(),
    sk::settingText("zonesdk.currency-zone-id", sk::ZoneSdkTestIds::currencyZone,
                    "the rewarded (currency) zone's id"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

// The span views a static array, so it stays valid for the whole run and the caller owns nothing.
std::span<const SettingDecl> ZoneSdk::slotKeys() {
    return kZoneKeys;
}

std::span<const SettingDecl> ZoneSdk::sdkSettings() {
    return kSettings;
}

using Json = nlohmann::json;

/// A native report as the bridge reads it; fields the report's kind does not use stay empty.
struct ZoneSdk::Report {
    std::string event;
    // The three ids stay without a value when the report lacks them. bridgeReport checks the ones
    // an event kind needs before anything dereferences them.
    std::optional<std::string> zoneId;
    std::optional<std::string> adId;
    std::optional<std::string> adViewId;
    bool success = false;
    std::string name;
    int amount = 0;
    // No value means the report had no list, while an empty vector means a list without zones.
    // Handlers of the configured event see the first as a null pointer and the second as a pointer
    // to an empty vector.
    std::optional<std::vector<ZoneInfo>> zones;
    std::string productId;
    int engagement = 0;
    std::string type;
    std::string message;
};

namespace {

/// The value under `key` when the report has it; a value of another type cannot be read (throws).
template <class T> std::optional<T> field(const Json& j, const char* key) {
    // A missing key and an explicit null give the same result, so callers can put their default
    // after it with value_or.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
        return std::nullopt;
    }
    return it->get<T>();
}

// Unlike field, a missing key throws here, and so does a null where text or a bool is wanted.
// bridgeReport relies on that to drop the whole report.
template <class T> T required(const Json& j, const char* key) {
    return j.at(key).get<T>();
}

bool isAdViewEvent(const std::string& e) {
    return e.starts_with("ad_view_");
}

} // namespace

ZoneSdk::ZoneSdk(Runtime& rt) : AdSandboxSystem(rt, false) {}

// A full-screen ad may still be up when the SDK goes away, so it is ended here. The runtime has to
// outlive this object, as ending the ad uses it.
ZoneSdk::~ZoneSdk() {
    m_screen.end(m_rt);
}

// Settings ------------------------------------------------------------------------------------------

std::string ZoneSdk::zoneSetting(const std::string& zoneId, const std::string& key,
                                 const std::string& fallback) const {
    // The zone's own key wins over the general one. For zone "z1" and key "latency" the order is
    // "zonesdk.zone.z1.latency", then "zonesdk.latency", then the fallback.
    const Settings& s = m_rt.settings();
    if (auto v = s.given("zonesdk.zone." + zoneId + "." + key)) {
        return *v;
    }
    return s.given("zonesdk." + key).value_or(fallback);
}

// Words are compared exactly and in lower case. Any other text, such as "True" or "maybe", counts
// as no answer and gives the caller's fallback.
bool ZoneSdk::zoneFlag(const std::string& zoneId, const std::string& key, bool fallback) const {
    const std::string v = zoneSetting(zoneId, key, fallback ? "true" : "false");
    if (v == "false" || v == "0" || v == "no" || v == "off") {
        return false;
    }
    if (v == "true" || v == "1" || v == "yes" || v == "on") {
        return true;
    }
    return fallback;
}

// Text that cannot be read as a number gives the fallback, and a negative result becomes 0. A
// latency of "-2" therefore means an answer without delay, not one due in the past.
double ZoneSdk::zoneNumber(const std::string& zoneId, const std::string& key, double fallback) const {
    return std::max(0.0, Settings::readDouble(zoneSetting(zoneId, key, "")).value_or(fallback));
}

// The zone's own "rewarded" setting decides first, even against the currency zone: set to false,
// it turns that zone into an interstitial one. Without it the id alone decides. The answer is
// worked out anew on each call, so configure, show and closeFullScreen each see the settings of
// their moment.
bool ZoneSdk::zoneRewarded(const std::string& zoneId) const {
    const Settings& s = m_rt.settings();
    if (s.has("zonesdk.zone." + zoneId + ".rewarded")) {
        return zoneFlag(zoneId, "rewarded", false);
    }
    return zoneId == ZoneSdkTestIds::currencyZone || zoneId == s.get("zonesdk.currency-zone-id");
}

// Zones enter m_zones when the configuration answer is delivered, not when configure is called,
// and nothing removes them.
bool ZoneSdk::zoneKnown(const std::string& zoneId) const {
    return m_zones.contains(zoneId);
}

// Native side ---------------------------------------------------------------------------------------

void ZoneSdk::send(double delay, std::string report) {
    m_queue.post(delay, [this, report = std::move(report)] { bridgeReport(report); });
}

void ZoneSdk::configure(const std::string& appId, const ZoneAppOptions& options,
                        const std::vector<std::string>& zoneIds) {
    // The app id and the options are left out of the call record; it holds just the number of
    // zones.
    m_calls.push_back("configure " + std::to_string(zoneIds.size()) + " zones");
    m_appId = appId;
    m_options = options;
    m_requestedZones = zoneIds;
    const std::string mode = m_rt.settings().get("zonesdk.configure");
    // Zone descriptions are built from the settings now and travel with the queued callback, so a
    // setting changed during the delay does not alter this answer.
    std::vector<ZoneInfo> infos;
    for (const std::string& id : zoneIds) {
        ZoneInfo z;
        z.id = id;
        z.rewarded = zoneRewarded(id);
        z.rewardName = zoneSetting(id, "reward-name", "coins");
        // The cast cuts off the fraction, so "2.9" gives 2.
        z.rewardAmount = static_cast<int>(zoneNumber(id, "reward-amount", 10));
        infos.push_back(std::move(z));
    }
    const double delay = std::max(0.0, m_rt.settings().getDouble("zonesdk.configure-delay"));
    m_queue.post(delay, [this, infos = std::move(infos), mode] {
        Json report{{"event", "configured"}};
        // In the absent mode the report has no "zones" key at all, and no zone becomes known, so
        // later requests go on failing unless an earlier configure succeeded.
        if (mode != "absent") {
            Json zones = Json::array();
            if (mode != "no-zones") {
                for (const ZoneInfo& z : infos) {
                    zones.push_back({{"id", z.id},
                                     {"valid", z.valid},
                                     {"rewarded", z.rewarded},
                                     {"reward_name", z.rewardName},
                                     {"reward_amount", z.rewardAmount}});
                    // Zones are stored before bridgeReport runs below. A handler of the configured
                    // event can then request an ad straight away and find its zone known.
                    m_zones[z.id] = z;
                }
                // Once true, the flag stays true: a later configure with an empty list does not
                // undo an earlier one.
                m_configured = m_configured || !infos.empty();
            }
            report["zones"] = std::move(zones);
        }
        bridgeReport(report.dump());
    });
}

void ZoneSdk::requestInterstitial(const std::string& zoneId, const std::optional<ZoneAdOptions>& options) {
    (void)options; // the sandbox shows no pre- or post-popups
    m_calls.push_back("request-interstitial " + zoneId);
    const std::string failed = Json{{"event", "interstitial_failed"}, {"zone_id", zoneId}}.dump();
    // A request made before the configuration answer fails as well. With a configure-delay of 0.5
    // s, a request 0.2 s after configure is answered by a failure with no latency added.
    if (!m_configured || !zoneKnown(zoneId)) {
        send(0, failed);
        return;
    }
    const double latency = zoneNumber(zoneId, "latency", 0.5);
    if (!zoneFlag(zoneId, "fill", true)) {
        send(latency, failed);
        return;
    }
    // Ads and ad views draw on one counter, so an ad, a view and another ad become "ad-1",
    // "view-2" and "ad-3". The id is taken now so that the arrival and expiry callbacks name the
    // same ad.
    const std::string id = "ad-" + std::to_string(m_nextId++);
    m_queue.post(latency, [this, id, zoneId] {
        // The ad is recorded as ready before the report, so a handler may call show from inside
        // the received event.
        m_nativeAds[id] = NativeAd{zoneId, AdState::Ready};
        bridgeReport(Json{{"event", "interstitial_received"}, {"zone_id", zoneId}, {"ad_id", id}}.dump());
    });
    const double expire = zoneNumber(zoneId, "expire", 0);
    if (expire > 0) {
        // The expiry clock starts at arrival, so both times are added: with latency 0.5 and expire
        // 30 this is due 30.5 s after the request. By then the ad may have been shown, and in that
        // case the callback leaves it alone.
        m_queue.post(latency + expire, [this, id] {
            auto it = m_nativeAds.find(id);
            if (it != m_nativeAds.end() && it->second.state == AdState::Ready) {
                it->second.state = AdState::Expired;
                bridgeReport(Json{{"event", "expiring"}, {"ad_id", id}}.dump());
            }
        });
    }
}

bool ZoneSdk::show(ZoneAd& ad) {
    m_calls.push_back("show " + ad.zoneId());
    auto it = m_nativeAds.find(ad.id());
    if (it == m_nativeAds.end()) {
        m_rt.log().write("ZoneSdk: show: no such ad was received");
        return false;
    }
    NativeAd& native = it->second;
    // Nothing sets an ad back to Ready, so each received ad can go up at most once. The record is
    // kept after use, which is how a second attempt is told apart from an unknown ad.
    if (native.state != AdState::Ready) {
        m_rt.log().write(native.state == AdState::Shown ? "ZoneSdk: show: the ad was shown already"
                                                        : "ZoneSdk: show: the ad has expired");
        return false;
    }
    const auto kind = zoneRewarded(native.zoneId) ? AdSandboxFullScreen::Kind::Rewarded
                                                  : AdSandboxFullScreen::Kind::Interstitial;
    const auto mode = AdSandboxFullScreen::modeOf(zoneSetting(native.zoneId, "show", "watch"));
    // When another ad is up, the state has not been touched yet. This ad stays Ready and can be
    // shown later, unless it expires first.
    if (!m_screen.begin(m_rt, kind, mode, zoneNumber(native.zoneId, "duration", 5), native.zoneId)) {
        m_rt.log().write("ZoneSdk: show: another full-screen ad is up");
        return false;
    }
    native.state = AdState::Shown;
    // Links the screen to its ad. closeFullScreen reads the id to name the ad in its reports, and
    // fullScreenZone to find the zone.
    m_showingAd = ad.id();
    send(0, Json{{"event", "opened"}, {"ad_id", ad.id()}}.dump());
    return true;
}

void ZoneSdk::closeFullScreen(AdSandboxFullScreen::Outcome outcome) {
    // Takes the id and clears the member in one step, so no ad counts as showing once the reports
    // are queued.
    const std::string id = std::exchange(m_showingAd, {});
    // The contains test matters because operator[] on a map would add an empty record for an
    // unknown id.
    const std::string zoneId = m_nativeAds.contains(id) ? m_nativeAds[id].zoneId : std::string();
    // The reward report is queued ahead of the closed one. A skipped video or an interstitial gets
    // the closed report alone. With reward-success set to false the reward report still goes out,
    // carrying success false.
    if (outcome == AdSandboxFullScreen::Outcome::Completed && zoneRewarded(zoneId)) {
        send(0, Json{{"event", "reward_granted"},
                     {"zone_id", zoneId},
                     {"success", zoneFlag(zoneId, "reward-success", true)},
                     {"name", zoneSetting(zoneId, "reward-name", "coins")},
                     {"amount", static_cast<int>(zoneNumber(zoneId, "reward-amount", 10))}}
                    .dump());
    }
    send(0, Json{{"event", "closed"}, {"ad_id", id}}.dump());
}

std::optional<AdSandboxFullScreen::View> ZoneSdk::fullScreen() const {
    return m_screen.view(m_rt.screenSize());
}

std::string ZoneSdk::fullScreenZone() const {
    auto it = m_nativeAds.find(m_showingAd);
    return m_screen.active() && it != m_nativeAds.end() ? it->second.zoneId : std::string();
}

std::string ZoneSdk::adViewReport(const char* event, const std::string& zoneId,
                                  const std::string& adViewId) const {
    const std::string form = zoneSetting(zoneId, "adview-report", "normal");
    if (form == "unreadable") {
        // The text stops where a value should follow, so parsing throws in bridgeReport, which
        // logs the report and raises no ad view event.
        return std::string("{\"event\":\"") + event + "\",\"zone_id\":";
    }
    Json j{{"event", event}, {"zone_id", zoneId}};
    // Without the id the report still parses, but bridgeAdViewReport finds no view for it and
    // takes the unmatched path.
    if (form != "no-identity") {
        j["ad_view_id"] = adViewId;
    }
    return j.dump();
}

void ZoneSdk::requestAdView(const std::string& zoneId, ZoneAdSize size, ZoneAdViewEdge edge,
                            const ZoneAdOptions& options) {
    (void)options;
    m_calls.push_back("request-ad-view " + zoneId + (edge == ZoneAdViewEdge::Top ? " top" : " bottom"));
    const std::string id = "view-" + std::to_string(m_nextId++);
    // The view is recorded even if the request is about to fail, because the bridge needs the
    // record to turn the failure report into an ad view object.
    m_nativeAdViews[id] = NativeAdView{zoneId, size, edge};
    if (!m_configured || !zoneKnown(zoneId)) {
        send(0, adViewReport("ad_view_failed", zoneId, id));
        return;
    }
    const bool fills = zoneFlag(zoneId, "fill", true);
    m_queue.post(zoneNumber(zoneId, "latency", 0.5), [this, id, zoneId, fills] {
        NativeAdView& view = m_nativeAdViews[id];
        // Whether the request fills was settled when it was made, but destruction is checked now:
        // a view destroyed while loading stays off the screen, though its report still goes out.
        // The view is added before the report so that a handler which destroys it in the loaded
        // event really removes it.
        if (fills && !view.destroyed) {
            m_onScreen.push_back({id, zoneId, view.edge,
                                  sandboxBannerRect(m_rt.screenSize(), static_cast<float>(view.size.height),
                                                    view.edge == ZoneAdViewEdge::Top)});
        }
        bridgeReport(adViewReport(fills ? "ad_view_loaded" : "ad_view_failed", zoneId, id));
    });
}

void ZoneSdk::destroy(ZoneAdView& adView) {
    m_calls.push_back("destroy " + adView.id());
    // Counts every call, including those for unknown and already destroyed views.
    ++m_destroyCalls;
    auto it = m_nativeAdViews.find(adView.id());
    if (it == m_nativeAdViews.end()) {
        m_rt.log().write("ZoneSdk: destroy: no such ad view was requested");
        return;
    }
    if (it->second.destroyed) {
        ++m_repeatedDestroys;
        return;
    }
    // The record is flagged, not erased. A repeated destroy can then be recognised, and a load
    // still in the queue knows not to put the view on screen.
    it->second.destroyed = true;
    std::erase_if(m_onScreen, [&](const AdViewOnScreen& v) { return v.id == adView.id(); });
}

// Bridge --------------------------------------------------------------------------------------------

void ZoneSdk::setUnmatchedAdViewStep(std::function<void(const std::string& report)> step) {
    m_unmatchedAdViewStep = std::move(step);
}

void ZoneSdk::bridgeReport(const std::string& text) {
    // The whole text is read into r before any event is raised, so a report that turns out to be
    // bad halfway causes no partial effect. Every parse, lookup and type error derives from
    // std::exception and ends in the one log line below.
    Report r;
    try {
        const Json j = Json::parse(text);
        // Looking up "event" first also rejects valid JSON that is not an object, such as a bare
        // number, since at throws on it.
        r.event = required<std::string>(j, "event");
        r.zoneId = field<std::string>(j, "zone_id");
        r.adId = field<std::string>(j, "ad_id");
        r.adViewId = field<std::string>(j, "ad_view_id");
        if (r.event == "configured") {
            if (auto zones = j.find("zones"); zones != j.end() && !zones->is_null()) {
                r.zones.emplace();
                // Converting to a vector makes a "zones" value that is not an array throw. One
                // entry without an id rejects the entire report, not just that entry.
                for (const Json& z : zones->get<std::vector<Json>>()) {
                    ZoneInfo info;
                    info.id = required<std::string>(z, "id");
                    info.valid = field<bool>(z, "valid").value_or(true);
                    info.rewarded = field<bool>(z, "rewarded").value_or(false);
                    info.rewardName = field<std::string>(z, "reward_name").value_or("");
                    info.rewardAmount = field<int>(z, "reward_amount").value_or(0);
                    r.zones->push_back(std::move(info));
                }
            }
        } else if (r.event == "reward_granted") {
            r.success = required<bool>(j, "success");
            r.name = field<std::string>(j, "name").value_or("");
            r.amount = field<int>(j, "amount").value_or(0);
        } else if (r.event == "purchase_offer") {
            r.productId = field<std::string>(j, "product_id").value_or("");
            r.engagement = field<int>(j, "engagement").value_or(0);
        } else if (r.event == "custom_message") {
            r.type = field<std::string>(j, "type").value_or("");
            r.message = field<std::string>(j, "message").value_or("");
        }
        const bool needsZone = r.event == "interstitial_received" || r.event == "interstitial_failed" ||
                               r.event == "reward_granted";
        const bool needsAd = r.event == "interstitial_received" || r.event == "opened" ||
                             r.event == "closed" || r.event == "expiring" || r.event == "purchase_offer";
        // An example: a "closed" report without "ad_id" ends here as unreadable. The code after
        // the try block dereferences zoneId and adId on the strength of this check.
        if ((needsZone && !r.zoneId) || (needsAd && !r.adId)) {
            throw std::invalid_argument("a required field is missing");
        }
    } catch (const std::exception&) {
        m_rt.log().write("ZoneSdk bridge: unreadable report: " + text);
        return;
    }

    ZoneSdkEvents& e = events;
    // Ad view events go first and by prefix, so an unfamiliar name such as "ad_view_resized" is
    // also judged by bridgeAdViewReport.
    if (isAdViewEvent(r.event)) {
        bridgeAdViewReport(r, text);
    } else if (r.event == "configured") {
        std::shared_ptr<const std::vector<ZoneInfo>> zones;
        if (r.zones) {
            zones = std::make_shared<const std::vector<ZoneInfo>>(std::move(*r.zones));
        }
        e.configured.raise(m_rt, "ZoneSdk configured", zones);
    } else if (r.event == "interstitial_received") {
        auto ad = std::make_shared<ZoneAd>(*r.zoneId, *r.adId);
        // The bridge keeps the object so that the opened, closed and expiring events hand the app
        // the same ZoneAd it received here.
        m_ads[*r.adId] = ad;
        e.interstitialReceived.raise(m_rt, "ZoneSdk interstitial received", ad);
    } else if (r.event == "interstitial_failed") {
        e.interstitialFailed.raise(m_rt, "ZoneSdk interstitial failed", *r.zoneId);
    } else if (r.event == "reward_granted") {
        e.rewardGranted.raise(m_rt, "ZoneSdk reward granted", *r.zoneId, r.success, r.name, r.amount);
    } else if (r.event == "custom_message") {
        e.customMessage.raise(m_rt, "ZoneSdk custom message", r.type, r.message);
    } else if (r.event == "opened" || r.event == "closed" || r.event == "expiring" ||
               r.event == "purchase_offer") {
        auto it = m_ads.find(*r.adId);
        if (it == m_ads.end()) {
            m_rt.log().write("ZoneSdk bridge: report for an unknown ad: " + text);
            return;
        }
        // A copy of the pointer, not a reference, since the map entry may be erased below while
        // the handlers still need the ad.
        const std::shared_ptr<ZoneAd> ad = it->second;
        if (r.event == "opened") {
            e.adOpened.raise(m_rt, "ZoneSdk ad opened", ad);
        } else if (r.event == "purchase_offer") {
            e.purchaseOffer.raise(m_rt, "ZoneSdk purchase offer", ad, r.productId, r.engagement);
        } else {
            // A closed or expired ad is over: the bridge lets go of it.
            m_ads.erase(it);
            // The entry is already gone when handlers run, so nothing here uses the iterator after
            // app code, which could change the map by calling bridgeReport. A second closed report
            // for this ad is logged as one for an unknown ad.
            if (r.event == "closed") {
                e.adClosed.raise(m_rt, "ZoneSdk ad closed", ad);
            } else {
                e.adExpiring.raise(m_rt, "ZoneSdk ad expiring", ad);
            }
        }
    } else {
        m_rt.log().write("ZoneSdk bridge: unknown report: " + text);
    }
}

void ZoneSdk::bridgeAdViewReport(const Report& r, const std::string& text) {
    std::shared_ptr<ZoneAdView> view;
    // An empty id is treated like a missing one. Otherwise the view object is made at its first
    // report and kept, so every later event for that id passes the same object, even after the
    // view is destroyed.
    if (r.adViewId && !r.adViewId->empty()) {
        if (auto known = m_adViews.find(*r.adViewId); known != m_adViews.end()) {
            view = known->second;
        } else if (auto native = m_nativeAdViews.find(*r.adViewId); native != m_nativeAdViews.end()) {
            view = std::make_shared<ZoneAdView>(native->second.zoneId, *r.adViewId, native->second.size,
                                                native->second.edge);
            m_adViews[*r.adViewId] = view;
        }
    }
    const bool loadReport = r.event == "ad_view_loaded" || r.event == "ad_view_failed";
    if (!view) {
        if (loadReport && m_unmatchedAdViewStep) {
            // The guard keeps a failing step from skipping the error line that follows. Other ad
            // view reports, such as a click, go straight to that line without running the step.
            m_rt.guard(nullptr, "ZoneSdk unmatched ad view", [&] { m_unmatchedAdViewStep(text); });
        }
        m_rt.log().write("ZoneSdk bridge: error: ad view report names no known ad view: " + text);
        return;
    }
    ZoneSdkEvents& e = events;
    if (r.event == "ad_view_loaded") {
        e.adViewLoaded.raise(m_rt, "ZoneSdk ad view loaded", view);
    } else if (r.event == "ad_view_failed") {
        e.adViewFailed.raise(m_rt, "ZoneSdk ad view failed", view);
    } else if (r.event == "ad_view_opened") {
        e.adViewOpened.raise(m_rt, "ZoneSdk ad view opened", view);
    } else if (r.event == "ad_view_closed") {
        e.adViewClosed.raise(m_rt, "ZoneSdk ad view closed", view);
    } else if (r.event == "ad_view_clicked") {
        e.adViewClicked.raise(m_rt, "ZoneSdk ad view clicked", view);
    } else if (r.event == "ad_view_left_application") {
        e.adViewLeftApplication.raise(m_rt, "ZoneSdk ad view left the application", view);
    } else {
        m_rt.log().write("ZoneSdk bridge: unknown report: " + text);
    }
}

// Frame ---------------------------------------------------------------------------------------------

void ZoneSdk::tick() {
    // Unscaled time keeps latencies and count-downs running whatever the game's time scale is.
    const double dt = m_rt.time().unscaledDeltaTime;
    m_queue.advance(dt);
    const Vec2 screen = m_rt.screenSize();
    for (AdViewOnScreen& v : m_onScreen) {
        const ZoneAdSize size = m_nativeAdViews[v.id].size;
        // The strip is worked out again each frame, as the screen size may have changed since the
        // view was loaded.
        v.rect = sandboxBannerRect(screen, static_cast<float>(size.height), v.edge == ZoneAdViewEdge::Top);
    }
    if (m_screen.active()) {
        const auto outcome = m_screen.tick(m_rt, dt);
        if (outcome == AdSandboxFullScreen::Outcome::Completed ||
            outcome == AdSandboxFullScreen::Outcome::Skipped) {
            closeFullScreen(outcome);
        }
        // Returning even in the frame the ad closes keeps the tap that closed it from also
        // clicking an ad view underneath.
        return;
    }
    const InputState& in = m_rt.input();
    if (!in.pointerPressed()) {
        return;
    }
    // The topmost (latest) ad view under the pointer takes the tap.
    for (auto it = m_onScreen.rbegin(); it != m_onScreen.rend(); ++it) {
        if (it->rect.contains(in.pointerPosition)) {
            // The click is queued like any other report, so its handlers do not run inside tick.
            send(0,
                 Json{{"event", "ad_view_clicked"}, {"zone_id", it->zoneId}, {"ad_view_id", it->id}}.dump());
            break;
        }
    }
}

void ZoneSdk::deliverDue() {
    m_queue.deliverDue(m_rt, "ZoneSdk report");
}

bool ZoneSdk::drawFullScreen() {
    // The view has a value while a full-screen ad is up, and the result tells the caller whether
    // one was drawn.
    if (auto view = fullScreen()) {
        drawSandboxFullScreen(m_rt, *view, "ZoneSdk", fullScreenZone());
        return true;
    }
    return false;
}

void ZoneSdk::drawBanners() {
    // Views are drawn oldest first, so a later one covers an earlier one at the same edge. tick
    // searches in the opposite order for that reason; change both together.
    for (const AdViewOnScreen& v : m_onScreen) {
        drawSandboxBanner(m_rt, v.rect, "Test Ad", "ZoneSdk " + v.zoneId);
    }
}

} // namespace sk
