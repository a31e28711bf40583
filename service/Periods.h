#pragma once
// The boards' periods, all in UTC: all time, the day, and the ISO week (Monday first; the week of a
// year's first Thursday is its week 1). Each period has a key under which its best scores are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sk::service {

enum class Period { All, Day, Week };

std::optional<Period> parsePeriod(std::string_view text);
const char* periodName(Period p);

/// The key of the period that holds the moment `unixMillis`: "all", "d2027-01-04", "w2026-W53".
std::string periodKey(Period p, std::int64_t unixMillis);

/// "2027-01-04T12:41:14.250Z".
std::string iso8601(std::int64_t unixMillis);

std::int64_t nowMillis();

} // namespace sk::service
