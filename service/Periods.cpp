/*
 * Turns a moment in Unix milliseconds into UTC text: the key a period's scores are kept under, or
 * a full timestamp. Both paths first round the moment down to a whole day number, then split that
 * day into year, month and day. Nothing here keeps state, so the same moment gives the same text
 * on any thread.
 */
#include "service/Periods.h"

#include <chrono>
#include <cstdio>

namespace sk::service {

namespace {

struct CivilDay {
    int year;
    unsigned month;
    unsigned day;
};

// Rounds toward minus infinity, where plain division rounds toward zero. For -1 ms and a day's
// length, division gives 0 and the correction makes it -1, so the moment falls on 1969-12-31.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

CivilDay civil(std::int64_t days) {
    const std::chrono::sys_days d{std::chrono::days{days}};
    const std::chrono::year_month_day ymd{d};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day())};
}

} // namespace

// Missing text counts as all time; the match is exact, so "Day" gives nullopt.
std::optional<Period> parsePeriod(std::string_view text) {
    if (text.empty() || text == "all") {
        return Period::All;
    }
    if (text == "day") {
        return Period::Day;
    }
    if (text == "week") {
        return Period::Week;
    }
    return std::nullopt;
}

const char* periodName(Period p) {
    switch (p) {
    case Period::All:
        return "all";
    case Period::Day:
        return "day";
    case Period::Week:
        return "week";
    }
    return "all";
}

std::string periodKey(Period p, std::int64_t unixMillis) {
    const std::int64_t days = floorDiv(unixMillis, 86'400'000);
    char buf[32];
    switch (p) {
    case Period::All:
        return "all";
    case Period::Day: {
        const CivilDay c = civil(days);
        std::snprintf(buf, sizeof buf, "d%04d-%02u-%02u", c.year, c.month, c.day);
        return buf;
    }
    case Period::Week: {
        // 1970-01-01 was a Thursday: weekday 0 = Monday.
        const std::int64_t weekday = floorDiv(days + 3, 7) * -7 + days + 3;
        const std::int64_t thursday = days - weekday + 3; // the Thursday of this ISO week names its year
        const CivilDay t = civil(thursday);
        const std::int64_t jan1 =
            std::chrono::sys_days{std::chrono::year{t.year} / 1 / 1}.time_since_epoch().count();
        // Friday 2027-01-01 has Thursday 2026-12-31, 364 days after 1 January, so 364 / 7 + 1
        // gives w2026-W53.
        const std::int64_t week = (thursday - jan1) / 7 + 1;
        std::snprintf(buf, sizeof buf, "w%04d-W%02d", t.year, static_cast<int>(week));
        return buf;
    }
    }
    return "all";
}

std::string iso8601(std::int64_t unixMillis) {
    const std::int64_t days = floorDiv(unixMillis, 86'400'000);
    // Never negative, because the day was rounded down: -1 ms leaves 86399999, printed as
    // 23:59:59.999.
    const std::int64_t ms = unixMillis - days * 86'400'000;
    const CivilDay c = civil(days);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day,
                  static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return buf;
}

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace sk::service
