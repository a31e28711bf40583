/*
 * Turns a batch's bytes into checked event rows. Inflating is held to a byte cap, and each line is
 * scanned for nesting depth before the JSON parser sees it; then its fields are checked one at a
 * time and copied into a row. The functions share no state and report bad input through their
 * results and out-parameters.
 */
#include "service/Events.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace sk::service {

namespace {

using nlohmann::json;

constexpr int kMaxEventNesting = 8;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxId = 64;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kDaysAround = 2;
// 2000-01-01 and 2100-01-01: a time outside them is not a clock, only a fault.
constexpr double kEarliest = 946'684'800.0;
constexpr double kLatest = 4'102'444'800.0;

std::string lineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

} // namespace

std::int64_t dayOf(std::int64_t unixMillis) {
    // Integer division rounds toward zero, so moments before 1970 need their own branch to round
    // down: -1 gives -((1 + 86,399,999) / 86,400,000) = -1, the day before day 0.
    return unixMillis >= 0 ? unixMillis / kDayMs : -((-unixMillis + kDayMs - 1) / kDayMs);
}

// Counts brackets outside strings only, so {"a":[1]} reaches depth 2 and "[[[" inside a string
// adds nothing. Whether the brackets match is left to the parser.
bool jsonNestingWithin(std::string_view body, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) {
                return false;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Empty input is Corrupt, as no end of stream is ever reached. On a result other than Ok, `out` is
// left empty.
InflateResult inflateCapped(std::string_view compressed, std::size_t maxOut, std::string& out) {
    out.clear();
    z_stream z{};
    // 15 + 32: a window of 32 KiB, and the gzip or zlib header found from the stream itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        return InflateResult::Corrupt;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data())); // NOLINT: zlib reads only
    z.avail_in = static_cast<uInt>(compressed.size());
    char chunk[16 * 1024];
    InflateResult result = InflateResult::Ok;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Checked before the append, so `out` never passes the cap. Output of exactly maxOut is
        // still taken: with 1,048,576 bytes, 64 full chunks of 16,384 fit and one byte more is
        // TooLarge.
        if (out.size() + produced > maxOut) {
            result = InflateResult::TooLarge;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0) {
                break;
            }
            // Several gzip members one after the other make one stream.
            if (inflateReset(&z) != Z_OK) {
                result = InflateResult::Corrupt;
                break;
            }
            // inflateReset leaves the input position alone, so the next pass goes on with the
            // bytes after this member. If they do not start another member, that pass ends as
            // Corrupt.
            continue;
        }
        if (rc != Z_OK || (z.avail_in == 0 && produced == 0)) {
            // A cut stream (no input left and no end) or bad data.
            result = InflateResult::Corrupt;
            break;
        }
    }
    inflateEnd(&z);
    if (result != InflateResult::Ok) {
        out.clear();
    }
    return result;
}

std::optional<std::vector<EventRow>> parseEventLines(std::string_view text, std::size_t maxLines,
                                                     std::int64_t receivedMs, std::string& error,
                                                     bool& tooMany) {
    tooMany = false;
    std::vector<EventRow> rows;
    const std::int64_t today = dayOf(receivedMs);
    std::size_t lineNumber = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const auto end = text.find('\n', from);
        std::string_view line = text.substr(from, end == std::string_view::npos ? text.npos : end - from);
        from = end == std::string_view::npos ? text.size() : end + 1;
        // Blank lines are counted here too, so the number in an error matches the line in the
        // sender's text.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        // Tested only when a further non-blank line turns up: with a limit of 5000, a batch of
        // exactly 5000 events passes and the 5001st sets tooMany.
        if (rows.size() == maxLines) {
            tooMany = true;
            error = "a batch holds at most " + std::to_string(maxLines) + " events";
            return std::nullopt;
        }
        if (!jsonNestingWithin(line, kMaxEventNesting)) {
            error = lineError(lineNumber, "nested too deeply");
            return std::nullopt;
        }
        // The last argument turns exceptions off; bad text gives a discarded value instead.
        const json j = json::parse(line.begin(), line.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            error = lineError(lineNumber, "not a JSON object");
            return std::nullopt;
        }
        EventRow row;
        const auto name = j.find("name");
        if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
            name->get_ref<const std::string&>().size() > kMaxName) {
            error = lineError(lineNumber, "\"name\" must be a string of 1 to 64 bytes");
            return std::nullopt;
        }
        row.name = name->get<std::string>();
        const auto params = j.find("params");
        if (params == j.end() || !params->is_object()) {
            error = lineError(lineNumber, "\"params\" must be an object");
            return std::nullopt;
        }
        // Written anew from the parsed object, which drops the line's spacing. The PostgreSQL path
        // pastes this text into its array unquoted, so it must stay valid JSON.
        row.params = params->dump(-1, ' ', false, json::error_handler_t::strict);
        const auto time = j.find("time");
        if (time == j.end() || !time->is_number()) {
            error = lineError(lineNumber, "\"time\" must be a number (Unix seconds)");
            return std::nullopt;
        }
        const double seconds = time->get<double>();
        // The range also keeps the conversion below from overflowing: the latest second times 1000
        // is about 4.1e12, far inside 64 bits.
        if (!std::isfinite(seconds) || seconds < kEarliest || seconds > kLatest) {
            error = lineError(lineNumber, "\"time\" is not a time from 2000 to 2100 in Unix seconds");
            return std::nullopt;
        }
        row.atMs = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
        // Only the day is clamped; atMs keeps the time as sent. Received on day 19,800, an event
        // from day 19,000 is filed under day 19,798.
        row.day = std::clamp(dayOf(row.atMs), today - kDaysAround, today + kDaysAround);
        const auto session = j.find("session");
        if (session == j.end() || !session->is_string() ||
            session->get_ref<const std::string&>().size() > kMaxId) {
            error = lineError(lineNumber, "\"session\" must be a string of at most 64 bytes");
            return std::nullopt;
        }
        row.session = session->get<std::string>();
        const auto frame = j.find("frame");
        // is_number_integer is also true for unsigned values, so the sign test leaves those out
        // first. A value such as 1.0 is a float and is refused. The upper bound, 2^53, is where
        // doubles stop holding each whole number exactly.
        if (frame == j.end() || !(frame->is_number_unsigned() || frame->is_number_integer()) ||
            (frame->is_number_integer() && !frame->is_number_unsigned() && frame->get<std::int64_t>() < 0) ||
            (frame->is_number_unsigned() && frame->get<std::uint64_t>() > (std::uint64_t{1} << 53))) {
            error = lineError(lineNumber, "\"frame\" must be a whole number >= 0");
            return std::nullopt;
        }
        row.frame = frame->get<std::int64_t>();
        // A missing install stays empty and is stored as NULL, but an explicit null is not a
        // string and is refused.
        if (const auto install = j.find("install"); install != j.end()) {
            if (!install->is_string() || install->get_ref<const std::string&>().size() > kMaxId) {
                error = lineError(lineNumber, "\"install\" must be a string of at most 64 bytes");
                return std::nullopt;
            }
            row.install = install->get<std::string>();
        }
        // Text columns hold no NUL character (PostgreSQL refuses one, and no event needs one).
        if (row.name.find('\0') != std::string::npos || row.session.find('\0') != std::string::npos ||
            (row.install && row.install->find('\0') != std::string::npos) ||
            row.params.find("\\u0000") != std::string::npos) {
            error = lineError(lineNumber, "a NUL character is not taken");
            return std::nullopt;
        }
        rows.push_back(std::move(row));
    }
    // Reached by an empty text or one of blank lines only; there is no line to name, and tooMany
    // stays false.
    if (rows.empty()) {
        error = "the batch holds no events";
        return std::nullopt;
    }
    return rows;
}

} // namespace sk::service
