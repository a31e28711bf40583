/*
 * Gathers the ad layer's state into one ordered JSON value and renders it either as readable text
 * or as a JSON file. adsReport reads the engine, the trace and the services, each of which may be
 * absent, and puts defaults or fewer keys in their place. It then makes the text values valid
 * UTF-8 as its last step. adsReportText works from that value alone and touches no live object, so
 * it relies on the key names and state words chosen here. writeAdsReport builds a fresh report and
 * streams it to disk.
 */
#include "ads/inspector/AdsReport.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdSdkDescription.h"
#include "ads/engine/AdTrace.h"
#include "platform/core/Utf8.h"
#include "platform/scene/Runtime.h"
#include "platform/services/Application.h"
#include "platform/services/PreferenceStore.h"
#include "shell/PrefsKeys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace sk {

using json = nlohmann::ordered_json;

namespace {

// The returned words are part of the report format: they become the "state" of each SDK's format
// and are printed unchanged in the text version.
const char* stageName(AdTrace::FormatState::Stage s) {
    switch (s) {
    case AdTrace::FormatState::Stage::Idle:
        return "idle";
    case AdTrace::FormatState::Stage::Loading:
        return "loading";
    case AdTrace::FormatState::Stage::Loaded:
        return "loaded";
    case AdTrace::FormatState::Stage::Showing:
        return "showing";
    case AdTrace::FormatState::Stage::Failed:
        return "failed";
    }
    // Reached only by a value outside the listed stages. With no default case, a compiler can
    // still warn when a new stage is left out.
    return "?";
}

// adsReportText compares the result with "answered" to decide whether to print the reply body, so
// rewording that case here means changing the comparison there too.
const char* requestStateName(AdTrace::ConfigRequest::State s) {
    switch (s) {
    case AdTrace::ConfigRequest::State::NotSent:
        return "not sent";
    case AdTrace::ConfigRequest::State::Waiting:
        return "waiting";
    case AdTrace::ConfigRequest::State::Answered:
        return "answered";
    case AdTrace::ConfigRequest::State::Failed:
        return "failed";
    }
    return "?";
}

const char* reachabilityName(NetworkReachability r) {
    switch (r) {
    case NetworkReachability::NotReachable:
        return "not reachable";
    case NetworkReachability::ViaCarrierDataNetwork:
        return "carrier data";
    case NetworkReachability::ViaLocalAreaNetwork:
        return "local area network";
    }
    return "?";
}

/// Times rounded to the millisecond, so reports stay short and stable.
double seconds(double t) {
    // For example 1.23456 becomes 1.235. Any negative time becomes exactly -1, and the text report
    // tests for values of 0 or more before printing a time.
    return t < 0 ? -1.0 : std::round(t * 1000.0) / 1000.0;
}

// The id arrives as the plain integer from the reply and is cast so that it can be compared with
// the engine's typed list.
bool contains(const std::vector<SdkId>& set, std::int32_t id) {
    return std::find(set.begin(), set.end(), static_cast<SdkId>(id)) != set.end();
}

// Starts from an explicit array so that an empty list is written as [] and not as null; ids go out
// as numbers, in list order.
json ids(const std::vector<SdkId>& list) {
    json out = json::array();
    for (SdkId id : list) {
        out.push_back(static_cast<std::int32_t>(id));
    }
    return out;
}

// Returns a reference into the engine, so the result must not outlive it. A format other than
// banner and interstitial falls through to the rewarded set.
const std::vector<SdkId>& supportedSet(const AdEngine& e, AdFormat f) {
    return f == AdFormat::Banner         ? e.BannersdkArray
           : f == AdFormat::Interstitial ? e.FullsdkArray
                                         : e.RewardedsdkArray;
}

// Both pointers may be null. Without a trace the object holds "state" alone, which is why
// adsReportText checks for the other keys or supplies defaults when it reads a request.
json requestJson(const AdTrace* trace, const AdEngine* engine, AdFormat f) {
    if (!trace) {
        return {{"state", "not recorded"}};
    }
    const AdTrace::ConfigRequest& r = trace->request(f);
    // Each braced pair with a string first becomes a key and its value, kept in this order by
    // ordered_json. "tookSeconds" needs both times: sent at 2.0 and answered at 3.25 gives 1.25,
    // while a request still waiting gives -1.
    json out{{"state", requestStateName(r.state)},
             {"address", r.address},
             {"status", r.status},
             {"error", r.error},
             {"sentAt", seconds(r.sentAt)},
             {"answeredAt", seconds(r.answeredAt)},
             {"tookSeconds", r.sentAt >= 0 && r.answeredAt >= 0 ? seconds(r.answeredAt - r.sentAt) : -1.0},
             {"body", r.body},
             {"problem", r.problem}};
    // Each id as the reply gave it, marked when the format's supported set drops it.
    json parsed = json::array();
    for (std::int32_t id : r.parsed) {
        // With no engine there is no set to look in, so "supported" is false for every id.
        parsed.push_back({{"id", id}, {"supported", engine && contains(supportedSet(*engine, f), id)}});
    }
    out["parsed"] = std::move(parsed);
    // Only the interstitial entry has "mode"; null means that no mode was recorded, which keeps it
    // distinct from a mode of 0.
    if (f == AdFormat::Interstitial) {
        out["mode"] = r.mode ? json(*r.mode) : json(nullptr);
    }
    return out;
}

// Writes every key even for a default state, so adsReportText can read these fields without
// checking that they exist.
json formatJson(const AdTrace::FormatState& s) {
    return {{"state", stageName(s.stage)},
            {"reason", s.reason},
            {"loads", s.loads},
            {"shows", s.shows},
            {"lastLoad",
             {{"askedAt", seconds(s.loadAskedAt)},
              {"answeredAt", seconds(s.loadAnsweredAt)},
              {"result", s.loadResult}}},
            {"lastShow", {{"at", seconds(s.showAt)}, {"result", s.showResult}}}};
}

// Always three decimals, so 1.5 gives "1.500". A number too long for the buffer is cut short by
// snprintf, which still ends the string.
std::string fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Joins the ids with commas, so [3,7] gives "3, 7"; an empty list is spelled out so that the line
// does not look broken off.
std::string idList(const json& list) {
    std::string out;
    for (const json& id : list) {
        out += (out.empty() ? "" : ", ") + id.dump();
    }
    return out.empty() ? "(empty)" : out;
}

/// Makes every text in `j` valid UTF-8: replies and reasons come from outside and may be any bytes,
/// and the report is written as JSON and copied as text.
void makeTextsValid(json& j) {
    if (j.is_string()) {
        std::string& s = j.get_ref<std::string&>();
        s = toValidUtf8(s);
    } else if (j.is_structured()) {
        // Loops by reference so that nested strings are changed in place. Iterating an object
        // visits its values only, so keys stay as they are.
        for (json& v : j) {
            makeTextsValid(v);
        }
    }
}

} // namespace

// Engine and trace are looked up separately and either can be missing. "engine" and "traced"
// record which were there, so a reader can tell default values from observed ones.
json adsReport(Runtime& rt) {
    const AdTrace* trace = AdTrace::active();
    AdEngine* engine = AdEngine::_instance.tryGet();
    json out;
    out["frame"] = rt.time().frameCount;
    out["time"] = seconds(rt.time().unscaledTime);
    out["engine"] = engine != nullptr;
    out["traced"] = trace != nullptr;

    // These zeros stay in the report when there is no preference store, just as when a key has
    // never been stored.
    int privacy = 0;
    int coins = 0;
    int gems = 0;
    if (PreferenceStore* prefs = rt.findService<PreferenceStore>()) {
        privacy = prefs->GetInt(std::string(PrefsKeys::isPrivacyPolicy.key), 0);
        coins = prefs->GetInt(std::string(PrefsKeys::Total_money.key), 0);
        gems = prefs->GetInt(std::string(PrefsKeys::Total_gem.key), 0);
    }
    // The engine's own view once it runs: it acts on consent from the stored answer or the dialog.
    const bool consent = engine ? engine->hasConsent() : privacy == PrefsKeys::PrivacyGiven;
    out["consent"] = {{"given", consent}, {"isPrivacyPolicy", privacy}};
    const Application* app = rt.findService<Application>();
    out["reachability"] = app ? reachabilityName(app->internetReachability()) : "unknown";

    // Starts as null and turns into an object at the first key assignment; the order of kAdFormats
    // sets the order in the report.
    json requests;
    for (AdFormat f : kAdFormats) {
        requests[adFormatName(f)] = requestJson(trace, engine, f);
    }
    out["requests"] = std::move(requests);

    // The whole "lists" key is left out when there is no engine, and adsReportText skips its
    // section on that basis.
    if (engine) {
        out["lists"] = {
            {"banner",
             {{"list", ids(engine->bannerPriority)},
              {"supported", ids(engine->BannersdkArray)},
              {"current", static_cast<std::int32_t>(engine->bannerId)},
              {"index", engine->bannerPriorityIndex}}},
            {"interstitial",
             {{"list", ids(engine->fulladPriority)},
              {"supported", ids(engine->FullsdkArray)},
              {"current", static_cast<std::int32_t>(engine->fullAdId)},
              {"index", engine->fullAdPriorityIndex},
              {"mode", engine->fulladType}}},
            {"rewarded",
             {{"list", ids(engine->videoadPriority)},
              {"supported", ids(engine->RewardedsdkArray)},
              {"current", static_cast<std::int32_t>(engine->rewardAdId)},
              {"index", engine->videoAdPriorityIndex}}},
        };
    }

    // Every SDK with an adapter, then any other id the trace has seen (a reserved id in a list).
    std::vector<SdkId> sdks = AdSdks::withAdapters(AdEngine::sdkAdapters);
    // Ids from the trace are appended after those with adapters. The search runs over the growing
    // vector, so an id already added is not listed twice.
    if (trace) {
        for (SdkId id : trace->sdks()) {
            if (std::find(sdks.begin(), sdks.end(), id) == sdks.end()) {
                sdks.push_back(id);
            }
        }
    }
    bool bannerOnScreen = false;
    json sdkList = json::array();
    for (SdkId id : sdks) {
        const AdSdkAdapter* adapter = AdEngine::sdkAdapters.find(id);
        // status() needs a live engine, so an SDK without an adapter, or any SDK while no engine
        // exists, reports a default status.
        const AdSdkStatus status = adapter && engine ? adapter->status(*engine) : AdSdkStatus{};
        // Gathered over all SDKs, so "onScreen" below is true when any adapter shows a banner,
        // even one other than the engine's current bannerId.
        bannerOnScreen = bannerOnScreen || status.bannerOnScreen;
        json formats;
        for (AdFormat f : kAdFormats) {
            // An empty FormatState stands in when nothing was traced, which keeps the shape of
            // "formats" the same in both cases.
            formats[adFormatName(f)] = trace ? formatJson(trace->format(id, f)) : formatJson({});
        }
        sdkList.push_back({{"id", static_cast<std::int32_t>(id)},
                           {"name", sdkName(id)},
                           {"adapter", adapter != nullptr},
                           {"initialised", status.initialised},
                           {"bannerOnScreen", status.bannerOnScreen},
                           {"formats", std::move(formats)}});
    }
    out["sdks"] = std::move(sdkList);
    out["banner"] = {{"wanted", engine && engine->is_banner},
                     {"sdk", engine ? static_cast<std::int32_t>(engine->bannerId) : 0},
                     {"index", engine ? engine->bannerPriorityIndex : 0},
                     {"onScreen", bannerOnScreen}};
    // rewardPending is static and is read even without an engine, while rewardedAd belongs to the
    // instance and so needs the null check.
    out["reward"] = {{"coins", coins},
                     {"gems", gems},
                     {"pending", AdEngine::rewardPending},
                     {"rewardedAd", engine && engine->rewardedAd}};

    json events = json::array();
    if (trace) {
        for (const AdTrace::Event& e : trace->events()) {
            events.push_back(
                {{"frame", e.frame}, {"time", seconds(e.time)}, {"source", e.source}, {"text", e.text}});
        }
    }
    out["events"] = std::move(events);
    // Must stay after the last key is filled in; text added later would skip the UTF-8 repair.
    makeTextsValid(out);
    return out;
}

// Expects a report made by adsReport. Sections such as "consent", "sdks" and "banner" are read
// with the const operator[], which does not check that the key exists.
std::string adsReportText(const json& r) {
    std::string t;
    const auto line = [&](const std::string& s) { t += s + "\n"; };
    line("Ad layer at frame " + r.value("frame", json(0)).dump() + ", " + fixed(r.value("time", 0.0)) + " s");
    line("Ad engine: " + std::string(r.value("engine", false) ? "running" : "none"));
    const json& consent = r["consent"];
    line("Consent: " + std::string(consent.value("given", false) ? "given" : "not given") +
         " (isPrivacyPolicy " + consent.value("isPrivacyPolicy", json(0)).dump() + ")");
    line("Network: " + r.value("reachability", std::string("?")));
    line("");
    line("Configuration requests");
    for (const auto& [name, q] : r["requests"].items()) {
        std::string s = "  " + name + ": " + q.value("state", std::string("?"));
        // The address is missing when nothing was recorded and can be empty otherwise; both cases
        // leave it out of the line.
        if (q.contains("address") && !q["address"].get<std::string>().empty()) {
            s += ", " + q["address"].get<std::string>();
        }
        // A status of 0 is treated as no HTTP reply and is not printed.
        if (q.value("status", 0L) != 0) {
            s += ", HTTP " + q["status"].dump();
        }
        if (q.value("tookSeconds", -1.0) >= 0) {
            s += ", " + fixed(q["tookSeconds"].get<double>()) + " s";
        }
        if (!q.value("error", std::string()).empty()) {
            s += ", error: " + q["error"].get<std::string>();
        }
        line(s);
        // The body is printed for answered requests only, in quotes so that an empty reply shows
        // as "" and is still visible.
        if (q.contains("body") && q.value("state", std::string()) == "answered") {
            line("    body: \"" + q["body"].get<std::string>() + "\"");
        }
        if (q.contains("parsed") && !q["parsed"].empty()) {
            std::string p = "    parsed:";
            for (const json& e : q["parsed"]) {
                // Ids 3 and 9, with only 3 supported, give "parsed: 3 9(unsupported)".
                p += " " + e["id"].dump() + (e["supported"].get<bool>() ? "" : "(unsupported)");
            }
            line(p);
        }
        if (q.contains("mode") && !q["mode"].is_null()) {
            line("    interstitial mode: " + q["mode"].dump());
        }
        if (!q.value("problem", std::string()).empty()) {
            line("    not read: " + q["problem"].get<std::string>());
        }
    }
    if (r.contains("lists")) {
        line("");
        line("Priority lists (after the supported-set filter)");
        for (const auto& [name, l] : r["lists"].items()) {
            line("  " + name + ": " + idList(l["list"]) + "; supported " + idList(l["supported"]) +
                 "; current " + l["current"].dump() + " at position " + l["index"].dump() +
                 (l.contains("mode") ? "; mode " + l["mode"].dump() : ""));
        }
    }
    line("");
    line("SDKs");
    for (const json& s : r["sdks"]) {
        line("  " + s["name"].get<std::string>() + " (" + s["id"].dump() +
             "): " + (s["adapter"].get<bool>() ? "" : "no adapter, ") +
             (s["initialised"].get<bool>() ? "initialised" : "not initialised") +
             (s["bannerOnScreen"].get<bool>() ? ", banner on screen" : ""));
        for (const auto& [fname, f] : s["formats"].items()) {
            std::string fl = "    " + fname + ": " + f["state"].get<std::string>();
            if (!f["reason"].get<std::string>().empty()) {
                fl += " (" + f["reason"].get<std::string>() + ")";
            }
            const json& load = f["lastLoad"];
            // A load never asked for has -1 here and prints nothing. One still under way has an
            // empty result, so only the time it was asked for appears.
            if (load["askedAt"].get<double>() >= 0) {
                fl += "; last load at " + fixed(load["askedAt"].get<double>()) + " s";
                if (!load["result"].get<std::string>().empty()) {
                    fl += ", " + load["result"].get<std::string>() + " at " +
                          fixed(load["answeredAt"].get<double>()) + " s";
                }
            }
            const json& show = f["lastShow"];
            // The same -1 rule decides whether a show is mentioned at all.
            if (show["at"].get<double>() >= 0) {
                fl += "; last show at " + fixed(show["at"].get<double>()) + " s, " +
                      show["result"].get<std::string>();
            }
            line(fl);
        }
    }
    line("");
    const json& b = r["banner"];
    line("Banner: " + std::string(b["wanted"].get<bool>() ? "wanted" : "not wanted") + ", " +
         (b["onScreen"].get<bool>() ? "on screen" : "not on screen") + ", SDK " + b["sdk"].dump() +
         " at position " + b["index"].dump());
    const json& w = r["reward"];
    line("Coins: " + w["coins"].dump() + ", gems: " + w["gems"].dump() +
         ", reward pending: " + (w["pending"].get<bool>() ? "yes" : "no"));
    line("");
    line("Last events (oldest first)");
    // Keeps the order the trace delivered; nothing is sorted here.
    for (const json& e : r["events"]) {
        line("  #" + e["frame"].dump() + " " + fixed(e["time"].get<double>()) + " s  " +
             e["source"].get<std::string>() + ": " + e["text"].get<std::string>());
    }
    return t;
}

bool writeAdsReport(Runtime& rt, const std::string& path) {
    // Truncation replaces an earlier report at the same path, and binary mode keeps line ends as a
    // bare newline on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        // The replace handler substitutes any invalid UTF-8 still present, where the default
        // handler would throw. Non-ASCII characters are written as they are, not escaped.
        out << adsReport(rt).dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    }
    // A failed open leaves the stream in its failed state, so this one test covers that as well as
    // an error while writing.
    if (!out) {
        rt.log().write("ads report: cannot write " + path);
        return false;
    }
    return true;
}

} // namespace sk
