#pragma once
// The whole state of the ad layer as data: what the ad inspector draws, what the copied report says and
// what `--ads-report FILE` writes at the end of a headless run, so tests and scripts can check what the
// layer did without reading the device log.
//
// It reads, and never changes: the ad engine's fields (the lists, the current SDK and position of each
// format, the banner wanted, the reward flags), each adapter's status, the ad trace (configuration
// requests, per-format states, the last 50 events) when one is installed, the stored coin and gem
// totals, the consent and the network's reachability.
//
// Top-level keys: "frame", "time", "engine" (false when no ad engine is alive), "consent",
// "reachability", "requests" (banner, interstitial, rewarded), "lists", "banner", "sdks", "reward",
// "events". Times are seconds since the start of the run; -1 means never.

#include <nlohmann/json.hpp>

#include <string>

namespace sk {

class Runtime;

/// The state of the ad layer now.
nlohmann::ordered_json adsReport(Runtime& rt);
/// The same as plain text, one fact a line, for a bug report.
std::string adsReportText(const nlohmann::ordered_json& report);
/// Writes adsReport as indented JSON; false (with a device log line) when the file cannot be written.
bool writeAdsReport(Runtime& rt, const std::string& path);

} // namespace sk
