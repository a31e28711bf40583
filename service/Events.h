#pragma once
// Analytics batches sent by the game (POST /v1/events): a body of JSON lines, one event per line,
// gzip-compressed or plain. Reading a batch is all or nothing: the first line that is not a valid
// event refuses the whole batch with a reason that names the line.
//
// Each line: {"name": string 1..64, "params": object, "time": Unix seconds, "session": string,
// "frame": integer >= 0, "install": string (only after consent)}.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

struct EventLimits {
    std::size_t maxCompressed = 64 * 1024;
    std::size_t maxUncompressed = 1024 * 1024;
    std::size_t maxLines = 5000;
};

/// One event as it is stored.
struct EventRow {
    std::int64_t day = 0;  ///< UTC day number (days since 1970-01-01), from `time`, clamped near today
    std::int64_t atMs = 0; ///< `time` in Unix milliseconds
    std::string name;
    std::string session;
    std::int64_t frame = 0;
    std::optional<std::string> install;
    std::string params; ///< the params object as compact JSON
};

enum class InflateResult { Ok, TooLarge, Corrupt };

/// Inflates a gzip (or zlib) stream into `out`, stopping as soon as the output would pass `maxOut`,
/// so a small body that inflates to gigabytes costs no more than `maxOut` of memory.
InflateResult inflateCapped(std::string_view compressed, std::size_t maxOut, std::string& out);

/// Reads and checks every line of a batch. `receivedMs` bounds each event's day to the receive day
/// +-2 days (a device's clock may be wrong, and a day far away would make a stray partition).
/// nullopt with `error` ("line 3: ...") on the first bad line.
/// More than `maxLines` events set `tooMany` (the batch is too large rather than malformed).
std::optional<std::vector<EventRow>> parseEventLines(std::string_view text, std::size_t maxLines,
                                                     std::int64_t receivedMs, std::string& error,
                                                     bool& tooMany);

/// False when JSON text nests objects and arrays deeper than `maxDepth` (checked before parsing, so
/// the parser never recurses on a hostile body).
bool jsonNestingWithin(std::string_view text, int maxDepth);

/// The UTC day number of a moment in Unix milliseconds.
std::int64_t dayOf(std::int64_t unixMillis);

} // namespace sk::service
