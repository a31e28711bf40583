// The report's numbers, read with a few grouped queries over the events of the range (the day index
// bounds each one): per day counts, and histograms (a count per value bucket) from which percentiles
// are read, so both engines answer with the same SQL shapes and no row of the range leaves the
// database. A param of the wrong type (a hostile client's "score":"lots") is skipped, never an error.
#include "service/Report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace sk::service {

namespace {

/// A number param as SQL of the engine; NULL when the param is missing or not a number.
std::string numberParam(Dialect d, const std::string& key) {
    if (d == Dialect::Postgres) {
        return "(CASE WHEN jsonb_typeof(params->'" + key + "') = 'number' THEN CAST(params->>'" + key +
               "' AS DOUBLE PRECISION) END)";
    }
    return "(CASE WHEN json_type(params, '$." + key +
           "') IN ('integer', 'real') THEN json_extract(params, '$." + key + "') END)";
}

/// A text param as SQL of the engine ("" when missing; numbers and the like as their text).
std::string textParam(Dialect d, const std::string& key) {
    if (d == Dialect::Postgres) {
        return "COALESCE(params->>'" + key + "', '')";
    }
    return "COALESCE(CAST(json_extract(params, '$." + key + "') AS TEXT), '')";
}

std::string floorToInteger(Dialect d, const std::string& expr) {
    // SQLite's cast truncates, which is the floor for the values >= 0 the queries keep.
    return d == Dialect::Postgres ? "CAST(FLOOR(" + expr + ") AS BIGINT)" : "CAST(" + expr + " AS INTEGER)";
}

constexpr const char* kRange = "day >= $1 AND day <= $2";

/// (group texts..., bucket) -> count: the values of `valueKey` in events named `name`, times `scale`,
/// floored, per group.
using GroupedCounts = std::map<std::vector<std::string>, std::vector<std::pair<std::int64_t, std::int64_t>>>;

/// `statementId` names one SQL text: each call site has its own.
GroupedCounts groupedHistogram(SqlConnection& c, int statementId, const std::string& name,
                               const std::vector<std::string>& groupKeys, const std::string& valueKey,
                               double scale, std::int64_t firstDay, std::int64_t lastDay,
                               const std::string& extraFilter = {}) {
    const Dialect d = c.dialect();
    std::string groups;
    for (const auto& k : groupKeys) {
        groups += textParam(d, k) + " AS g_" + k + ", ";
    }
    std::string outer;
    std::string groupBy;
    for (const auto& k : groupKeys) {
        outer += "g_" + k + ", ";
        groupBy += "g_" + k + ", ";
    }
    const std::string sql = "SELECT " + outer + floorToInteger(d, "v * " + std::to_string(scale)) +
                            " AS b, COUNT(*) FROM (SELECT " + groups + numberParam(d, valueKey) +
                            " AS v FROM events WHERE " + kRange + " AND name = '" + name + "'" + extraFilter +
                            ") t WHERE v >= 0 AND v < 1e12 GROUP BY " + groupBy + "b ORDER BY " + groupBy +
                            "b";
    const SqlStatement st{statementId, sql.c_str()};
    const SqlRows r = c.run(st, {SqlValue::of(firstDay), SqlValue::of(lastDay)});
    GroupedCounts out;
    for (std::size_t i = 0; i < r.size(); ++i) {
        std::vector<std::string> key;
        for (std::size_t g = 0; g < groupKeys.size(); ++g) {
            key.push_back(r.text(i, g));
        }
        out[key].emplace_back(r.integer(i, groupKeys.size()), r.integer(i, groupKeys.size() + 1));
    }
    return out;
}

std::int64_t totalOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& buckets) {
    std::int64_t n = 0;
    for (const auto& [b, count] : buckets) {
        n += count;
    }
    return n;
}

/// The value at quantile q (nearest rank) of sorted buckets, in the buckets' unit.
double quantile(const std::vector<std::pair<std::int64_t, std::int64_t>>& buckets, double q, double scale) {
    const std::int64_t total = totalOf(buckets);
    if (total == 0) {
        return 0;
    }
    const auto rank =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(q * static_cast<double>(total))));
    std::int64_t seen = 0;
    for (const auto& [b, count] : buckets) {
        seen += count;
        if (seen >= rank) {
            return static_cast<double>(b) / scale;
        }
    }
    return static_cast<double>(buckets.back().first) / scale;
}

/// 1, 2 or 5 times a power of ten, at least `raw`.
double niceWidth(double raw) {
    if (raw <= 1) {
        return 1;
    }
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10 * power;
}

/// Folds fine buckets into at most `bins` bins of a round width, the last open-ended at the 99th
/// percentile so one stray value does not squeeze the rest into one bar.
Histogram rebin(const std::vector<std::pair<std::int64_t, std::int64_t>>& buckets, double scale, int bins) {
    Histogram h;
    h.total = totalOf(buckets);
    if (h.total == 0) {
        return h;
    }
    h.median = quantile(buckets, 0.5, scale);
    h.p90 = quantile(buckets, 0.9, scale);
    const double top = std::max(quantile(buckets, 0.99, scale), 1.0);
    h.width = niceWidth(top / bins);
    const int n = static_cast<int>(std::ceil(top / h.width)) + 1;
    h.counts.assign(static_cast<std::size_t>(std::clamp(n, 1, bins + 1)), 0);
    for (const auto& [b, count] : buckets) {
        const double v = static_cast<double>(b) / scale;
        const auto i = std::min<std::size_t>(static_cast<std::size_t>(v / h.width), h.counts.size() - 1);
        h.counts[i] += count;
    }
    return h;
}

} // namespace

std::optional<int> parseReportSince(std::string_view text) {
    if (!text.empty() && text.back() == 'd') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int days = std::stoi(std::string(text));
    if (days < 1 || days > 3650) {
        return std::nullopt;
    }
    return days;
}

ReportData collectReport(Storage& storage, int days, std::int64_t nowMs, const std::string& board) {
    ReportData r;
    r.generatedAt = nowMs;
    r.lastDay = dayOf(nowMs);
    r.firstDay = r.lastDay - days + 1;
    r.board = board;
    r.topAll = storage.top(board, periodKey(Period::All, nowMs), 10);
    r.topWeek = storage.top(board, periodKey(Period::Week, nowMs), 10);
    auto c = storage.pool().lease();
    const Dialect d = c->dialect();
    // One read transaction: every number of the page comes from the same moment of the table.
    c->begin(false);
    struct End {
        SqlConnection& c;
        ~End() {
            try {
                c.rollback();
            } catch (const StorageError&) {
            }
        }
    } end{*c};
    if (d == Dialect::Postgres) {
        // The per-day distinct players sort the range's player ids: room to do it in memory.
        c->runScript(
            "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY; SET LOCAL work_mem = '256MB'");
    }
    const std::vector<SqlValue> range{SqlValue::of(r.firstDay), SqlValue::of(r.lastDay)};

    const SqlStatement perDay{80, "SELECT day, COUNT(DISTINCT player_id), "
                                  "SUM(CASE WHEN name = 'run' THEN 1 ELSE 0 END), COUNT(*) FROM events "
                                  "WHERE day >= $1 AND day <= $2 GROUP BY day ORDER BY day"};
    const SqlRows dayRows = c->run(perDay, range);
    std::map<std::int64_t, ReportDay> byDay;
    for (std::size_t i = 0; i < dayRows.size(); ++i) {
        byDay[dayRows.integer(i, 0)] = {dayRows.integer(i, 0), dayRows.integer(i, 1), dayRows.integer(i, 2),
                                        dayRows.integer(i, 3)};
    }
    for (std::int64_t day = r.firstDay; day <= r.lastDay; ++day) {
        ReportDay rd = byDay.count(day) ? byDay[day] : ReportDay{day, 0, 0, 0};
        r.runs += rd.runs;
        r.events += rd.events;
        r.days.push_back(rd);
    }
    const SqlStatement players{81,
                               "SELECT COUNT(DISTINCT player_id) FROM events WHERE day >= $1 AND day <= $2"};
    r.players = c->run(players, range).integer(0, 0);

    const auto runSeconds = groupedHistogram(*c, 82, "run", {}, "seconds", 1, r.firstDay, r.lastDay);
    r.runSeconds =
        rebin(runSeconds.empty() ? decltype(runSeconds)::mapped_type{} : runSeconds.begin()->second, 1, 20);
    const auto scores = groupedHistogram(*c, 83, "run", {}, "score", 1, r.firstDay, r.lastDay);
    r.scores = rebin(scores.empty() ? decltype(scores)::mapped_type{} : scores.begin()->second, 1, 20);

    const std::string adSql = "SELECT " + textParam(d, "sdk") + ", " + textParam(d, "format") + ", " +
                              textParam(d, "action") + ", COUNT(*) FROM events WHERE " + kRange +
                              " AND name = 'ad' GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
    const SqlStatement ads{84, adSql.c_str()};
    const SqlRows adRows = c->run(ads, range);
    std::map<std::pair<std::string, std::string>, AdFunnel> funnels;
    for (std::size_t i = 0; i < adRows.size(); ++i) {
        AdFunnel& f = funnels[{adRows.text(i, 0), adRows.text(i, 1)}];
        f.sdk = adRows.text(i, 0);
        f.format = adRows.text(i, 1);
        const std::string action = adRows.text(i, 2);
        const std::int64_t n = adRows.integer(i, 3);
        if (action == "request") {
            f.requests += n;
        } else if (action == "fill") {
            f.fills += n;
        } else if (action == "fail") {
            f.fails += n;
        } else if (action == "show") {
            f.shows += n;
        } else if (action == "reward") {
            f.rewards += n;
        }
    }
    for (auto& [key, f] : funnels) {
        r.ads.push_back(f);
    }

    const std::string loadsOnly = " AND " + textParam(d, "action") + " IN ('fill', 'fail')";
    for (const auto& [key, buckets] :
         groupedHistogram(*c, 85, "ad", {"sdk"}, "latency_ms", 1, r.firstDay, r.lastDay, loadsOnly)) {
        r.latency.push_back({key[0], totalOf(buckets), quantile(buckets, 0.5, 1), quantile(buckets, 0.9, 1),
                             quantile(buckets, 0.99, 1), quantile(buckets, 1.0, 1)});
    }

    // Frame times at 0.1 ms; the share of missed frames at 0.0001.
    const std::vector<std::string> screenBuild{"screen", "build"};
    const auto p50 = groupedHistogram(*c, 86, "performance", screenBuild, "p50", 10, r.firstDay, r.lastDay);
    const auto p95 = groupedHistogram(*c, 87, "performance", screenBuild, "p95", 10, r.firstDay, r.lastDay);
    const auto p99 = groupedHistogram(*c, 88, "performance", screenBuild, "p99", 10, r.firstDay, r.lastDay);
    const auto worst =
        groupedHistogram(*c, 89, "performance", screenBuild, "worst", 10, r.firstDay, r.lastDay);
    const auto missed =
        groupedHistogram(*c, 90, "performance", screenBuild, "missed", 10000, r.firstDay, r.lastDay);
    for (const auto& entry : p50) {
        const auto& key = entry.first; // a named reference: the lambda below may capture it
        const auto& buckets = entry.second;
        FrameRow row;
        row.screen = key[0];
        row.build = key[1];
        row.reports = totalOf(buckets);
        row.p50 = quantile(buckets, 0.5, 10);
        const auto at = [&](const GroupedCounts& g, double q, double scale) {
            const auto it = g.find(key);
            return it == g.end() ? 0.0 : quantile(it->second, q, scale);
        };
        row.p95 = at(p95, 0.5, 10);
        row.p99 = at(p99, 0.5, 10);
        row.worst = at(worst, 1.0, 10);
        if (const auto it = missed.find(key); it != missed.end() && totalOf(it->second) > 0) {
            double sum = 0;
            for (const auto& [b, count] : it->second) {
                sum += static_cast<double>(b) / 10000.0 * static_cast<double>(count);
            }
            row.missed = sum / static_cast<double>(totalOf(it->second));
        }
        r.frames.push_back(row);
    }
    std::sort(r.frames.begin(), r.frames.end(), [](const FrameRow& a, const FrameRow& b) {
        return std::tie(b.reports, a.screen, a.build) < std::tie(a.reports, b.screen, b.build);
    });
    return r;
}

} // namespace sk::service
