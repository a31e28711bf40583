/*
 * Turns the text of a configuration reply into SDK ids and, for interstitials, a mode number. List
 * pieces and the mode go through the same strict integer reader, so both accept the same spelling.
 * What stopped the reading comes back as a text, while ids already appended stay in the caller's
 * list.
 */
#include "ads/engine/AdConfigReply.h"

namespace sk {

namespace {
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

std::optional<std::int32_t> readSdkInteger(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && isSpace(piece[i])) {
        ++i;
    }
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    std::int64_t value = 0;
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
        value = value * 10 + (piece[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the digits
        // run. One above INT32_MAX passes here because "-2147483648" needs it; without the minus
        // sign the range check below rejects it.
        if (value > std::int64_t{INT32_MAX} + 1) {
            return std::nullopt;
        }
        ++i;
    }
    // Catches an empty piece, one of white space only and a lone sign.
    if (i == digitsStart) {
        return std::nullopt;
    }
    while (i < piece.size() && isSpace(piece[i])) {
        ++i;
    }
    if (i != piece.size()) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string appendSdkIdList(std::string_view body, std::vector<SdkId>& list) {
    size_t start = 0;
    for (int piece = 1;; ++piece) {
        const size_t end = body.find('#', start);
        const std::string_view text =
            body.substr(start, end == std::string_view::npos ? body.npos : end - start);
        // Ids already in the list count towards the limit. A reply of exactly 64 pieces into an
        // empty list still reads completely, because the last piece returns before this check runs
        // again.
        if (list.size() >= kMaxSdkListLength) {
            return "the list is full at " + std::to_string(kMaxSdkListLength) + " ids; piece " +
                   std::to_string(piece) + " and the rest are ignored";
        }
        const std::optional<std::int32_t> id = readSdkInteger(text);
        if (!id) {
            return "piece " + std::to_string(piece) + " is not an SdkId";
        }
        list.push_back(static_cast<SdkId>(*id));
        // "3#4" ends here after two ids; "3#4#" goes on to an empty third piece, which is reported
        // with 3 and 4 kept.
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
}

std::string parseInterstitialReply(std::string_view body, std::vector<SdkId>& list,
                                   std::int32_t& fulladType) {
    const size_t last = body.rfind('~');
    const std::string_view modeText = last == std::string_view::npos ? body : body.substr(last + 1);
    const std::optional<std::int32_t> mode = readSdkInteger(modeText);
    // Returning before the list is touched means a reply with an unreadable mode adds no ids:
    // "3#4~x" leaves both outputs as they were.
    if (!mode) {
        return "the mode after the last \"~\" is not an integer";
    }
    fulladType = *mode;
    // For "3#4~1" the list is "3#4" and the mode 1. A body without "~", such as "2", sets only the
    // mode.
    const size_t first = body.find('~');
    if (first == std::string_view::npos) {
        return {};
    }
    return appendSdkIdList(body.substr(0, first), list);
}

} // namespace sk
