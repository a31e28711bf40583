#pragma once
// The maker's report: what the stored analytics events and the boards say about the last N days, as
// one self-contained HTML page (inline CSS and SVG plots; no script, no font, no request of its own).
// `skarvel-service report` writes it to standard output; GET /v1/report serves it to an operator.
//
// Collecting and rendering are apart, so a test can check the page's numbers against the database.

#include "service/Storage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

struct ReportDay {
    std::int64_t day = 0; ///< UTC day number
    std::int64_t players = 0;
    std::int64_t runs = 0;
    std::int64_t events = 0;
};

/// Counts per bucket of a histogram: bucket i holds [i * width, (i + 1) * width); the last one holds
/// everything from there on.
struct Histogram {
    double width = 1;
    std::vector<std::int64_t> counts;
    std::int64_t total = 0;
    double median = 0;
    double p90 = 0;
};

struct AdFunnel {
    std::string sdk;
    std::string format;
    std::int64_t requests = 0, fills = 0, fails = 0, shows = 0, rewards = 0;
    double fillRate() const {
        return requests ? static_cast<double>(fills) / static_cast<double>(requests) : 0;
    }
};

struct LatencyRow {
    std::string sdk;
    std::int64_t loads = 0;
    double p50 = 0, p90 = 0, p99 = 0, worst = 0; ///< ms
};

struct FrameRow {
    std::string screen;
    std::string build;
    std::int64_t reports = 0;
    double p50 = 0, p95 = 0, p99 = 0; ///< ms: medians over the reports' windows of each one's percentile
    double worst = 0;                 ///< ms: the worst frame of all
    double missed = 0;                ///< mean share of frames that missed their slot
};

struct ReportData {
    std::int64_t firstDay = 0, lastDay = 0;
    std::int64_t generatedAt = 0; ///< Unix ms
    std::int64_t players = 0;     ///< distinct players with an event in the range
    std::int64_t runs = 0;
    std::int64_t events = 0;
    std::vector<ReportDay> days; ///< every day of the range, oldest first, zeros included
    Histogram runSeconds;
    Histogram scores;
    std::vector<AdFunnel> ads; ///< by SDK, then format
    std::vector<LatencyRow> latency;
    std::vector<FrameRow> frames;
    std::string board;
    std::vector<BoardEntry> topAll;
    std::vector<BoardEntry> topWeek;
};

/// "7d" (or "7"): days, 1 to 3650. nullopt on anything else.
std::optional<int> parseReportSince(std::string_view text);

/// Reads the range of `days` UTC days ending with the day of `nowMs` (both included).
ReportData collectReport(Storage& storage, int days, std::int64_t nowMs, const std::string& board);
std::string renderReportHtml(const ReportData& data);

/// Text made safe inside HTML elements and attribute values.
std::string escapeHtml(std::string_view text);

} // namespace sk::service
