// The configuration reply grammar against a small reference model written from the grammar alone: the
// parser must give the same list, the same mode and the same verdict (read whole or not) for any body.

#include "ads/engine/AdConfigReply.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Trims blanks at both ends, takes at most one sign, then needs digits up to the end; " +7 " reads
// as 7.
std::optional<std::int32_t> modelInteger(std::string_view p) {
    while (!p.empty() && blank(p.front())) {
        p.remove_prefix(1);
    }
    while (!p.empty() && blank(p.back())) {
        p.remove_suffix(1);
    }
    bool negative = false;
    if (!p.empty() && (p.front() == '+' || p.front() == '-')) {
        negative = p.front() == '-';
        p.remove_prefix(1);
    }
    // from_chars accepts a minus sign itself, so without this test "--5" would read as a number.
    if (p.empty() || p.front() < '0' || p.front() > '9') {
        return std::nullopt;
    }
    // The 64-bit value holds 2147483648 before the sign is applied, so "-2147483648" still reads
    // as INT32_MIN.
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    if (ec != std::errc() || end != p.data() + p.size()) {
        return std::nullopt;
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

/// The list grammar: true when every piece read.
bool modelList(std::string_view body, std::vector<sk::SdkId>& list) {
    std::vector<std::string_view> pieces;
    // The loop runs one step past the end to close the last piece. "1##2" gives "1", "" and "2",
    // and an empty body gives one empty piece, which fails as a number.
    size_t start = 0;
    for (size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '#') {
            pieces.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::string_view piece : pieces) {
        // Checked before the piece is read, so a piece beyond the limit fails the list whatever it
        // holds. Ids read before a failure stay: "1#x#3" leaves just 1.
        if (list.size() >= sk::kMaxSdkListLength) {
            return false;
        }
        auto id = modelInteger(piece);
        if (!id) {
            return false;
        }
        list.push_back(static_cast<sk::SdkId>(*id));
    }
    return true;
}

// The mode follows the last '~' and the list ends at the first: "1#2~x~3" gives mode 3 and ids 1
// and 2. Without a '~' the whole body is the mode. An unreadable mode leaves both outputs
// untouched, but a bad list comes after the mode is stored.
bool modelInterstitial(std::string_view body, std::vector<sk::SdkId>& list, std::int32_t& mode) {
    const size_t last = body.rfind('~');
    auto m = modelInteger(last == std::string_view::npos ? body : body.substr(last + 1));
    if (!m) {
        return false;
    }
    mode = *m;
    const size_t first = body.find('~');
    return first == std::string_view::npos || modelList(body.substr(0, first), list);
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    std::vector<sk::SdkId> list, expected;
    const bool whole = sk::appendSdkIdList(body, list).empty();
    check(whole == modelList(body, expected));
    check(list == expected);
    check(list.size() <= sk::kMaxSdkListLength);

    std::vector<sk::SdkId> inter, interExpected;
    // Both modes start equal, so a reply that sets none must leave both at 1.
    std::int32_t mode = 1, modeExpected = 1;
    const bool interWhole = sk::parseInterstitialReply(body, inter, mode).empty();
    check(interWhole == modelInterstitial(body, interExpected, modeExpected));
    check(inter == interExpected);
    check(mode == modeExpected);
    return 0;
}
