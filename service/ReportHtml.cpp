// The report's page: inline CSS and SVG only, so it opens from a file or a mail with no network, and
// every text that came from the database (SDK names, screens, builds, player names) is escaped.
#include "service/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sk::service {

namespace {

// Builds the report page as one string from an already filled ReportData. renderReportHtml appends
// the sections from top to bottom; small formatters turn numbers into text, and the chart and
// table builders return finished fragments that it joins in. Nothing here changes shared state, so
// the parts are tied together only by the layout constants and by the CSS class names, which must
// match the rules in kStyle. Numbers arrive ready computed, apart from a few sums, ratios and axis
// scales worked out while rendering.
std::string fmt(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

/// 12345 -> "12,345".
std::string grouped(std::int64_t v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in front of a digit when the count of digits left, this one included, is a
        // multiple of three: 1234567 gets one at i = 1 (6 left) and at i = 4 (3 left). The test i
        // > 0 keeps 123 from becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

// Takes a fraction, not a percentage: 0.256 gives "25.6%". Nothing is clamped here, so 1.2 gives
// "120.0%"; only the bar drawn by meter is limited.
std::string percent(double share) {
    return fmt(share * 100.0, 1) + "%";
}

// Drops the decimal from 100 up, where it no longer matters: 16.72 gives "16.7" and 143.6 gives
// "144". The unit is left to the caller.
std::string ms(double v) {
    return v >= 100 ? fmt(v, 0) : fmt(v, 1);
}

/// Days since 1970-01-01 as "2027-01-04" (civil from days).
std::string dayText(std::int64_t day) {
    // The day number times the milliseconds in a day is that day's midnight in UTC, and the first
    // ten characters of its ISO text are the date. Day 1 gives "1970-01-02".
    return iso8601(day * 86'400'000).substr(0, 10);
}

// The names start at Thursday because day 0, 1970-01-01, was one. The second modulo keeps days
// before 1970 inside the array: -1 % 7 is -1 in C++, which becomes 6, "Wed".
const char* weekday(std::int64_t day) {
    static const char* names[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    return names[((day % 7) + 7) % 7];
}

/// A round top for an axis at or above `v`.
double axisTop(double v) {
    // log10 has no finite result for zero or less. Returning 1 also gives the charts a top they
    // can divide by when every value is 0.
    if (v <= 0) {
        return 1;
    }
    const double power = std::pow(10.0, std::floor(std::log10(v)));
    // The first step that reaches `v` wins, so the list must stay ascending. For 2300 the power is
    // 1000: 2.0 gives 2000, too low, and 2.5 gives 2500, the answer.
    for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
        if (m * power >= v) {
            return m * power;
        }
    }
    return 10 * power;
}

// Keeps about two leading digits for axis labels and tooltips: 1234 gives "1.2k", 12345 gives
// "12k", 1234567 gives "1.2M" and 12345678 gives "12M". Where the exact figure matters, the page
// uses grouped instead.
std::string shortNumber(double v) {
    if (v >= 1e6) {
        return fmt(v / 1e6, v >= 1e7 ? 0 : 1) + "M";
    }
    if (v >= 1e4) {
        return fmt(v / 1e3, 0) + "k";
    }
    if (v >= 1e3) {
        return fmt(v / 1e3, 1) + "k";
    }
    // Whole numbers stay bare and others get one decimal: 3 gives "3", 2.5 gives "2.5".
    return fmt(v, v == std::floor(v) ? 0 : 1);
}

// Charts are drawn in their own units and scaled to the card: a half-width card's charts are 640 wide,
// a full-width card's 1100, so their text comes out at about the same size.
constexpr int kHalfW = 640;
constexpr int kFullW = 1100;
constexpr int kH = 260;
// Margins around the plot area. The left one holds the value labels, which end 8 units before the
// axis, and the bottom one holds the category labels. They leave a plot 204 high, and 572 or 1032
// wide for the two chart widths.
constexpr int kLeft = 56, kRight = 12, kTop = 16, kBottom = 40;

/// Horizontal grid lines and their labels for values 0..top.
std::string grid(double top, int width) {
    std::string s;
    for (int i = 0; i <= 4; ++i) {
        const double v = top * i / 4;
        // SVG's y grows downwards, so the fraction is turned round: value 0 lies at y = 220, the
        // foot of the plot, and `top` at y = 16. barChart must use the same mapping, or its bars
        // would not agree with these lines.
        const double y = kTop + (kH - kTop - kBottom) * (1 - i / 4.0);
        s += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
             std::to_string(width - kRight) + "\" y1=\"" + fmt(y, 1) + "\" y2=\"" + fmt(y, 1) + "\"/>";
        // A text's y is its baseline, so the 5 extra units bring the digits level with the line.
        s += "<text class=\"axis\" x=\"" + std::to_string(kLeft - 8) + "\" y=\"" + fmt(y + 5, 1) +
             "\" text-anchor=\"end\">" + shortNumber(v) + "</text>";
    }
    return s;
}

/// Bars by category; each category has one bar per series (with the series' CSS class).
std::string barChart(const std::string& title, const std::vector<std::string>& labels,
                     const std::vector<std::vector<double>>& series, const std::vector<std::string>& classes,
                     int labelEvery, int width) {
    // One maximum over all series puts them on a common scale, so bars of different series can be
    // compared by height. With no values at all it stays 0 and axisTop turns it into 1.
    double top = 0;
    for (const auto& values : series) {
        for (double v : values) {
            top = std::max(top, v);
        }
    }
    top = axisTop(top);
    const double plotW = width - kLeft - kRight;
    const double plotH = kH - kTop - kBottom;
    // Each label owns a slot of equal width, split into a gap and one bar per series. Seven labels
    // and two series at width 640 give slots of 81.7, a gap capped at 12 and bars of 34.9. The
    // empty cases are guarded so neither division is by zero.
    const double slot = labels.empty() ? plotW : plotW / static_cast<double>(labels.size());
    const double gap = std::min(slot * 0.2, 12.0);
    const double barW = (slot - gap) / static_cast<double>(std::max<std::size_t>(1, series.size()));
    std::string s = "<svg viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(kH) +
                    "\" role=\"img\" aria-label=\"" + escapeHtml(title) + "\">" + grid(top, width);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double x0 = kLeft + slot * static_cast<double>(i) + gap / 2;
        for (std::size_t k = 0; k < series.size(); ++k) {
            // A series shorter than the labels counts as 0 for the rest. `classes` has no such
            // fallback: it needs an entry for each series.
            const double v = i < series[k].size() ? series[k][i] : 0;
            const double h = plotH * v / top;
            // One unit off the width separates neighbouring bars, and the minimum of 1 keeps them
            // visible on long ranges: 365 days with two series at width 1100 leave 1.1 a bar,
            // which would shrink to 0.1. The inner title element is what browsers show as a
            // tooltip.
            s += "<rect class=\"" + classes[k] + "\" x=\"" + fmt(x0 + barW * static_cast<double>(k), 1) +
                 "\" y=\"" + fmt(kTop + plotH - h, 1) + "\" width=\"" + fmt(std::max(barW - 1, 1.0), 1) +
                 "\" height=\"" + fmt(h, 1) + "\" rx=\"2\"><title>" + escapeHtml(labels[i]) + ": " +
                 shortNumber(v) + "</title></rect>";
        }
        // Labels are thinned by position, starting with the first; a `labelEvery` of 0 or less
        // draws none. The tooltips still name each category.
        if (labelEvery > 0 && i % static_cast<std::size_t>(labelEvery) == 0) {
            s += "<text class=\"axis\" x=\"" + fmt(x0 + (slot - gap) / 2, 1) + "\" y=\"" +
                 std::to_string(kH - kBottom + 22) + "\" text-anchor=\"middle\">" + escapeHtml(labels[i]) +
                 "</text>";
        }
    }
    // Later shapes paint over earlier ones, so the base line comes last to cover the feet of the
    // bars, while the grid was written first to stay behind them.
    s += "<line class=\"base\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(width - kRight) +
         "\" y1=\"" + fmt(kTop + plotH, 1) + "\" y2=\"" + fmt(kTop + plotH, 1) + "\"/></svg>";
    return s;
}

std::string histogramChart(const std::string& title, const Histogram& h, const std::string& unit,
                           const std::string& cls) {
    // A histogram without values has no bins either, so a sentence takes the chart's place.
    if (h.total == 0) {
        return "<p class=\"empty\">No runs in this range.</p>";
    }
    std::vector<std::string> labels;
    std::vector<double> values;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        const double from = h.width * static_cast<double>(i);
        // The last bin is open-ended, which the plus sign shows: with a width of 20 and four bins
        // the labels are "0", "20", "40" and "60+".
        labels.push_back(i + 1 == h.counts.size() ? shortNumber(from) + "+" : shortNumber(from));
        values.push_back(static_cast<double>(h.counts[i]));
    }
    // Division rounded up, which leaves at most seven labels: 21 bins give a step of 3, so bins 0,
    // 3 and so on up to 18 are labelled.
    const int every = static_cast<int>(std::max<std::size_t>(1, (labels.size() + 6) / 7));
    std::string s = barChart(title, labels, {values}, {cls}, every, kHalfW);
    // `unit` is joined directly to the number, so it has to bring its own leading space, as " s"
    // does; scores pass an empty one.
    s += "<p class=\"note\">Median <b>" + shortNumber(h.median) + unit + "</b> · 90% under <b>" +
         shortNumber(h.p90) + unit + "</b> · " + grouped(h.total) + " runs · bars of " +
         shortNumber(h.width) + unit + "</p>";
    return s;
}

/// One horizontal bar inside a table cell, for a share from 0 to 1.
std::string meter(double share, const std::string& cls) {
    // The clamp keeps the inner bar within its track, so callers may pass a scaled share that goes
    // above 1.
    const double w = std::clamp(share, 0.0, 1.0) * 100.0;
    return "<span class=\"meter\"><span class=\"" + cls + "\" style=\"width:" + fmt(w, 1) +
           "%\"></span></span>";
}

std::string latencyChart(const std::vector<LatencyRow>& rows, int width) {
    double top = 0;
    for (const auto& r : rows) {
        // The scale follows p99, the longest bar drawn. The slowest load appears only in the
        // table, so a single extreme value cannot flatten the bars.
        top = std::max(top, r.p99);
    }
    top = axisTop(top);
    const int rowH = 46;
    const int left = 150;
    // The height grows with the number of rows, plus 30 for the axis labels: three SDKs give 168.
    const int h = 30 + rowH * static_cast<int>(rows.size());
    std::string s = "<svg viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(h) +
                    "\" role=\"img\" aria-label=\"Ad load latency by SDK\">";
    // The 44 units kept free on the right leave room for half of the last axis label, which is
    // centred on the end of the plot.
    const double plotW = width - left - 44;
    for (int i = 0; i <= 4; ++i) {
        const double x = left + plotW * i / 4;
        s += "<line class=\"grid\" x1=\"" + fmt(x, 1) + "\" x2=\"" + fmt(x, 1) + "\" y1=\"4\" y2=\"" +
             std::to_string(h - 24) + "\"/><text class=\"axis\" x=\"" + fmt(x, 1) + "\" y=\"" +
             std::to_string(h - 6) + "\" text-anchor=\"middle\">" + shortNumber(top * i / 4) + " ms</text>";
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LatencyRow& r = rows[i];
        const double y = 8 + rowH * static_cast<double>(i);
        // Draws one bar of the current row, with `dy` and `bh` chosen by the caller. The minimum
        // width of 1 keeps a latency of 0 visible.
        const auto bar = [&](double v, const char* cls, double dy, double bh) {
            return "<rect class=\"" + std::string(cls) + "\" x=\"" + std::to_string(left) + "\" y=\"" +
                   fmt(y + dy, 1) + "\" width=\"" + fmt(std::max(plotW * v / top, 1.0), 1) + "\" height=\"" +
                   fmt(bh, 1) + "\" rx=\"3\"/>";
        };
        s += "<text class=\"label\" x=\"" + std::to_string(left - 10) + "\" y=\"" + fmt(y + 22, 1) +
             "\" text-anchor=\"end\">" + escapeHtml(r.sdk.empty() ? "(none)" : r.sdk) + "</text>";
        // The three bars start at the same x and overlap, so the longest must be written first; in
        // the reverse order p99 would hide the other two. Their offsets and heights share one
        // centre line, 17 below y: 4 + 13, 8 + 9 and 12 + 5.
        s += bar(r.p99, "lat99", 4, 26) + bar(r.p90, "lat90", 8, 18) + bar(r.p50, "lat50", 12, 10);
    }
    return s + "</svg>";
}

std::string boardTable(const std::string& title, const std::vector<BoardEntry>& entries) {
    // The div is opened before the check for entries, so both return paths have to close it.
    std::string s = "<div><h3>" + escapeHtml(title) + "</h3>";
    if (entries.empty()) {
        return s + "<p class=\"empty\">No verified runs yet.</p></div>";
    }
    s += "<table class=\"board\"><thead><tr><th>#</th><th>Player</th><th class=\"n\">Score</th><th "
         "class=\"n\">Run</th><th class=\"n opt\">Date</th></tr></thead><tbody>";
    for (const BoardEntry& e : entries) {
        // The rank comes from the entry, not from the row's position. Frames become seconds at 60
        // a second, so 5400 frames show as "90 s".
        s += "<tr><td>" + std::to_string(e.rank) + "</td><td class=\"who\">" + escapeHtml(e.name) +
             "</td><td class=\"n\">" + grouped(e.score) + "</td><td class=\"n\">" +
             fmt(static_cast<double>(e.frames) / 60.0, 0) + " s</td><td class=\"n opt\">" +
             iso8601(e.date).substr(0, 10) + "</td></tr>";
    }
    return s + "</tbody></table></div>";
}

// Inserted into the page as it stands. Each wide chart is written twice, in a "big" and a "small"
// wrapper: the base rules hide the small one, and the rule for widths up to 600px swaps them and
// also hides the "opt" columns. The variables --a, --b and --c are used by the legends' inline
// styles too, so renaming one means changing the markup.
const char* kStyle = R"(
:root{--bg:#f4f5f9;--card:#fff;--ink:#1c2333;--soft:#5d6679;--line:#e4e7ef;--a:#0f766e;--b:#e08a1e;--c:#6d5bd0;
--ok:#15803d;--warn:#b45309;--bad:#b91c1c}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--ink);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,
"DejaVu Sans",sans-serif}
header{background:linear-gradient(120deg,#0f3d3a,#0f766e 60%,#1aa39a);color:#fff;padding:28px 32px 72px}
header h1{margin:0;font-size:28px;letter-spacing:.3px}
header p{margin:6px 0 0;opacity:.86}
main{max-width:1180px;margin:-52px auto 40px;padding:0 20px}
.tiles{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:14px;margin-bottom:18px}
.tile{background:var(--card);border-radius:14px;padding:14px 16px;box-shadow:0 1px 3px rgba(20,30,60,.08),
0 6px 18px rgba(20,30,60,.06)}
.tile span{display:block;color:var(--soft);font-size:13px}
.tile b{display:block;font-size:26px;margin-top:2px;font-variant-numeric:tabular-nums}
.card{background:var(--card);border-radius:14px;padding:18px 20px;margin-bottom:18px;box-shadow:0 1px 3px
rgba(20,30,60,.08),0 6px 18px rgba(20,30,60,.06);overflow-x:auto}
.card h2{margin:0 0 2px;font-size:18px}
.card .sub{margin:0 0 12px;color:var(--soft);font-size:13px}
.two{display:grid;grid-template-columns:repeat(auto-fit,minmax(420px,1fr));gap:18px}
.two .card{margin-bottom:0}
.two+.card,.two+.two{margin-top:18px}
svg{width:100%;height:auto;display:block}
svg text{font-size:15px;fill:var(--soft)}
svg .label{fill:var(--ink);font-size:16px}
.grid{stroke:var(--line);stroke-width:1}
.base{stroke:#b9bfcc;stroke-width:1.5}
.sa{fill:var(--a)}.sb{fill:var(--b)}.sc{fill:var(--c)}
.lat99{fill:#c9c1f2}.lat90{fill:#9a8be3}.lat50{fill:var(--c)}
.legend{display:flex;gap:16px;flex-wrap:wrap;color:var(--soft);font-size:13px;margin:6px 0 0}
.legend i{display:inline-block;width:12px;height:12px;border-radius:3px;margin-right:6px;vertical-align:-1px}
.note{color:var(--soft);font-size:13px;margin:8px 0 0}
.empty{color:var(--soft);font-style:italic}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:7px 10px;border-bottom:1px solid var(--line);text-align:left;white-space:nowrap}
th{color:var(--soft);font-weight:600;font-size:13px}
td.n,th.n{text-align:right}
tbody tr:hover{background:#f8f9fc}
.meter{display:inline-block;width:80px;height:8px;background:var(--line);border-radius:4px;margin-left:8px;
vertical-align:middle;overflow:hidden}
.meter span{display:block;height:100%}
.m-ok{background:var(--ok)}.m-warn{background:var(--warn)}.m-bad{background:var(--bad)}
.tag{display:inline-block;padding:1px 8px;border-radius:10px;background:#eef1f7;color:var(--soft);font-size:12px}
.small{display:none}
.who{max-width:220px;overflow:hidden;text-overflow:ellipsis}
footer{color:var(--soft);font-size:12px;text-align:center;margin:24px 0}
@media (max-width:600px){header{padding:20px 18px 64px}.tiles{grid-template-columns:repeat(3,1fr);gap:8px}.tile{padding:10px}header h1{font-size:23px}main{padding:0 10px}
.two{grid-template-columns:1fr}.opt{display:none}.big{display:none}.small{display:block}
.meter{display:none}th,td{white-space:normal}td.n{white-space:nowrap}.card{padding:14px 12px}.tile b{font-size:22px}th,td{padding:5px 4px}table{font-size:12.5px}th{font-size:11.5px}.tag{padding:1px 5px;font-size:11px}
svg text{font-size:19px}svg .label{font-size:19px}}
)";

} // namespace

// Works character by character and never rescans its output, so the ampersands it writes are not
// escaped again: "<b>" becomes "&lt;b&gt;". Escape a text once only, at the point of insertion; a
// second pass would turn "&lt;" into "&amp;lt;". Bytes of multi-byte UTF-8 characters match none
// of the cases and pass through unchanged.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads nothing but `d`, not even the clock, so equal data gives an equal page. Sections are
// appended in reading order, and each one closes the tags it opened before the next begins.
std::string renderReportHtml(const ReportData& d) {
    const std::string range = dayText(d.firstDay) + " to " + dayText(d.lastDay);
    std::string h = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                    "<title>Skarvel report, " +
                    range + "</title><style>" + kStyle + "</style></head><body>";
    // Sixteen characters keep the time up to the minutes; the cut also removes the zone mark, so
    // the Z is added back.
    h += "<header><h1>Skarvel: players, runs and ads</h1><p>" + std::to_string(d.days.size()) + " days, " +
         range + " (UTC) · made " + iso8601(d.generatedAt).substr(0, 16) + "Z</p></header><main>";

    // Totals over all SDKs and formats. The fill rate tile divides these sums instead of averaging
    // the rows' rates, so large rows weigh more: 90 of 100 and 1 of 10 give 91 / 110 = 82.7%, not
    // 50%.
    std::int64_t requests = 0, fills = 0, shows = 0, rewards = 0;
    for (const AdFunnel& f : d.ads) {
        requests += f.requests;
        fills += f.fills;
        shows += f.shows;
        rewards += f.rewards;
    }
    // Inserts its arguments without escaping, which suits the literals and formatted numbers
    // passed below; a text from the database would have to go through escapeHtml first. data-n
    // gives each value a key that does not depend on its visible label.
    const auto tile = [](const std::string& label, const std::string& key, const std::string& value) {
        return "<div class=\"tile\"><span>" + label + "</span><b data-n=\"" + key + "\">" + value +
               "</b></div>";
    };
    h +=
        "<section class=\"tiles\">" + tile("Players", "players", grouped(d.players)) +
        tile("Runs", "runs", grouped(d.runs)) +
        tile("Median run", "median-run", d.runSeconds.total ? shortNumber(d.runSeconds.median) + " s" : "–") +
        tile("Ad requests", "ad-requests", grouped(requests)) +
        tile("Fill rate", "fill-rate",
             requests ? percent(static_cast<double>(fills) / static_cast<double>(requests)) : "–") +
        tile("Ads shown", "ad-shows", grouped(shows)) + tile("Rewards", "ad-rewards", grouped(rewards)) +
        "</section>";

    // Players and runs per day.
    std::vector<std::string> labels;
    std::vector<double> players, runs;
    for (const ReportDay& day : d.days) {
        // Up to 14 days there is room for the weekday, as in "Mon 04"; longer ranges show month
        // and day, "01-04".
        labels.push_back(d.days.size() <= 14
                             ? std::string(weekday(day.day)) + " " + dayText(day.day).substr(8)
                             : dayText(day.day).substr(5));
        players.push_back(static_cast<double>(day.players));
        runs.push_back(static_cast<double>(day.runs));
    }
    // Rounded up so that the wide chart gets at most ten labels: 30 days give a step of 3. The
    // narrow chart doubles the step because its text takes up more of the width.
    const int every = static_cast<int>(std::max<std::size_t>(1, (labels.size() + 9) / 10));
    h += "<section class=\"card\"><h2>Players and runs per day</h2><p class=\"sub\">Players with any event "
         "that day, and runs played to the end.</p><div class=\"big\">" +
         barChart("Players and runs per day", labels, {players, runs}, {"sa", "sb"}, every, kFullW) +
         "</div><div class=\"small\">" +
         barChart("Players and runs per day", labels, {players, runs}, {"sa", "sb"}, every * 2, kHalfW) +
         "</div>" +
         "<div class=\"legend\"><span><i class=\"sa\" "
         "style=\"background:var(--a)\"></i>Players</span><span><i "
         "style=\"background:var(--b)\"></i>Runs</span></div>";
    h += "<table class=\"days\"><thead><tr><th>Day</th><th class=\"n\">Players</th><th "
         "class=\"n\">Runs</th><th "
         "class=\"n opt\">Runs a player</th><th class=\"n opt\">Events</th></tr></thead><tbody>";
    // The table runs backwards, newest day first, while the chart above keeps the oldest on the
    // left.
    for (auto it = d.days.rbegin(); it != d.days.rend(); ++it) {
        // A day without players shows a dash for runs a player, which also avoids dividing by
        // zero.
        h += "<tr data-day=\"" + dayText(it->day) + "\"><td>" + std::string(weekday(it->day)) + " " +
             dayText(it->day) + "</td><td class=\"n\">" + grouped(it->players) + "</td><td class=\"n\">" +
             grouped(it->runs) + "</td><td class=\"n opt\">" +
             (it->players ? fmt(static_cast<double>(it->runs) / static_cast<double>(it->players), 1) : "–") +
             "</td><td class=\"n opt\">" + grouped(it->events) + "</td></tr>";
    }
    h += "</tbody></table></section>";

    h += "<div class=\"two\"><section class=\"card\"><h2>How long a run lasts</h2><p class=\"sub\">Seconds "
         "from "
         "the start to the game over.</p>" +
         histogramChart("Run length", d.runSeconds, " s", "sa") +
         "</section><section class=\"card\"><h2>Scores</h2><p class=\"sub\">The score of each run.</p>" +
         histogramChart("Scores", d.scores, "", "sb") + "</section></div>";

    // Ads.
    h += "<section class=\"card\" style=\"margin-top:18px\"><h2>Ads by SDK and format</h2><p class=\"sub\">"
         "Loads asked for, filled and failed; ads shown and rewards given. Fill rate = fills / "
         "requests.</p>";
    if (d.ads.empty()) {
        h += "<p class=\"empty\">No ad events in this range.</p>";
    } else {
        h += "<table class=\"ads\"><thead><tr><th>SDK</th><th>Format</th><th class=\"n\">Requests</th><th "
             "class=\"n opt\">Fills</th><th class=\"n opt\">Fails</th><th class=\"n\">Shows</th><th "
             "class=\"n opt\">Rewards</th><th>Fill rate</th></tr></thead><tbody>";
        for (const AdFunnel& f : d.ads) {
            const double rate = f.fillRate();
            // Both limits belong to the better class: 40 fills of 50 requests, exactly 0.8, is
            // still "m-ok".
            const std::string cls = rate >= 0.8 ? "m-ok" : rate >= 0.5 ? "m-warn" : "m-bad";
            // Without requests fillRate returns 0 and `cls` comes out as "m-bad", but the last
            // cell then shows only a dash, so an SDK that was never asked is not marked as
            // failing.
            h += "<tr><td>" + escapeHtml(f.sdk.empty() ? "(none)" : f.sdk) + "</td><td><span class=\"tag\">" +
                 escapeHtml(f.format.empty() ? "(none)" : f.format) + "</span></td><td class=\"n\">" +
                 grouped(f.requests) + "</td><td class=\"n opt\">" + grouped(f.fills) +
                 "</td><td class=\"n opt\">" + grouped(f.fails) + "</td><td class=\"n\">" + grouped(f.shows) +
                 "</td><td class=\"n opt\">" + grouped(f.rewards) + "</td><td>" +
                 (f.requests ? percent(rate) + meter(rate, cls) : "–") + "</td></tr>";
        }
        h += "</tbody></table>";
    }
    h += "</section>";

    h += "<section class=\"card\"><h2>Ad load latency by SDK</h2><p class=\"sub\">From the request to the "
         "fill "
         "or failure: median, 90th and 99th percentile.</p>";
    if (d.latency.empty()) {
        h += "<p class=\"empty\">No ad loads in this range.</p>";
    } else {
        // The same rows are drawn at both widths and the style sheet picks one. The legend repeats
        // the colours of the lat50, lat90 and lat99 rules by hand, so they must be changed
        // together.
        h += "<div class=\"big\">" + latencyChart(d.latency, kFullW) + "</div><div class=\"small\">" +
             latencyChart(d.latency, kHalfW) + "</div>" +
             "<div class=\"legend\"><span><i style=\"background:var(--c)\"></i>p50</span><span><i "
             "style=\"background:#9a8be3\"></i>p90</span><span><i "
             "style=\"background:#c9c1f2\"></i>p99</span></div>";
        h += "<table class=\"latency\"><thead><tr><th>SDK</th><th class=\"n opt\">Loads</th><th "
             "class=\"n\">p50</th><th "
             "class=\"n\">p90</th><th class=\"n\">p99</th><th class=\"n "
             "opt\">Slowest</th></tr></thead><tbody>";
        for (const LatencyRow& r : d.latency) {
            h += "<tr><td>" + escapeHtml(r.sdk.empty() ? "(none)" : r.sdk) + "</td><td class=\"n opt\">" +
                 grouped(r.loads) + "</td><td class=\"n\">" + ms(r.p50) + " ms</td><td class=\"n\">" +
                 ms(r.p90) + " ms</td><td class=\"n\">" + ms(r.p99) + " ms</td><td class=\"n opt\">" +
                 ms(r.worst) + " ms</td></tr>";
        }
        h += "</tbody></table>";
    }
    h += "</section>";

    h += "<section class=\"card\"><h2>Frame times by screen and build</h2><p class=\"sub\">Time between "
         "displayed frames in each report window: the median window's p50, p95 and p99, the worst frame, and "
         "the share of frames that missed their slot.</p>";
    if (d.frames.empty()) {
        h += "<p class=\"empty\">No performance reports in this range.</p>";
    } else {
        h += "<table class=\"frames\"><thead><tr><th>Screen</th><th>Build</th><th class=\"n "
             "opt\">Reports</th><th "
             "class=\"n\">p50</th><th class=\"n\">p95</th><th class=\"n\">p99</th><th "
             "class=\"n opt\">Worst</th><th>"
             "Missed</th></tr></thead><tbody>";
        for (const FrameRow& r : d.frames) {
            // Here lower is better, so the comparisons run the other way from the fill rate: up to
            // 1% missed is "m-ok", up to 5% "m-warn".
            const std::string cls = r.missed <= 0.01 ? "m-ok" : r.missed <= 0.05 ? "m-warn" : "m-bad";
            // The meter shows ten times the share, since useful values are small: 5% missed fills
            // half the track, and 10% or more fills it. The printed percentage is the unscaled
            // one.
            h += "<tr><td>" + escapeHtml(r.screen.empty() ? "(none)" : r.screen) + "</td><td>" +
                 escapeHtml(r.build.empty() ? "(none)" : r.build) + "</td><td class=\"n opt\">" +
                 grouped(r.reports) + "</td><td class=\"n\">" + ms(r.p50) + " ms</td><td class=\"n\">" +
                 ms(r.p95) + " ms</td><td class=\"n\">" + ms(r.p99) + " ms</td><td class=\"n opt\">" +
                 ms(r.worst) + " ms</td><td>" + percent(r.missed) + meter(r.missed * 10, cls) + "</td></tr>";
        }
        h += "</tbody></table>";
    }
    h += "</section>";

    // The board's name is the heading, so it is escaped like other data. Either list may be empty;
    // boardTable then writes a sentence in its place.
    h += "<section class=\"card\"><h2>" + escapeHtml(d.board) +
         "</h2><p class=\"sub\">The top of the board: "
         "verified runs only.</p><div class=\"two\">" +
         boardTable("All time", d.topAll) + boardTable("This week", d.topWeek) + "</div></section>";
    h += "<footer>" + grouped(d.events) + " events read · skarvel-service</footer></main></body></html>\n";
    return h;
}

} // namespace sk::service
