#pragma once
// The reply grammar of the ad configuration server.
//
// Banner and rewarded replies: pieces separated by "#" (no other separator, no trimming of the body; an
// empty piece is still a piece). Each piece is an SdkId: an optionally signed decimal integer in the
// 32-bit range, with white space allowed around it. The first piece that does not read ends the list;
// the ids before it stay.
//
// Interstitial replies: a list, "~", then the mode (`fulladType`). The mode is read from after the last
// "~" (the whole body when there is none) and the list from before the first "~".
//
// A list holds at most kMaxSdkListLength ids (there are a handful of SDKs; real lists name each one at
// most a few times): ids past that are not read, and the reply counts as not fully read.

#include "ads/engine/AdEngine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

/// The most ids a priority list takes from replies.
constexpr size_t kMaxSdkListLength = 64;

/// One piece as a 32-bit integer: [white space][+|-]digits[white space]; nothing else.
std::optional<std::int32_t> readSdkInteger(std::string_view piece);

/// Appends the ids of a "#" list to `list`. Returns an empty text when every piece read, otherwise what
/// stopped the reading (for the device log); the ids read before it stay appended.
std::string appendSdkIdList(std::string_view body, std::vector<SdkId>& list);

/// Reads an interstitial reply into `list` (appended) and `fulladType` (set only when the mode reads).
/// Returns an empty text when the reply was read completely, otherwise what stopped the reading.
std::string parseInterstitialReply(std::string_view body, std::vector<SdkId>& list, std::int32_t& fulladType);

} // namespace sk
