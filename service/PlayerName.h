#pragma once
// Display names: what a player types in the leaderboard view, shown to every other player.

#include <optional>
#include <string>
#include <string_view>

namespace sk::service {

inline constexpr std::size_t kMaxNameCodePoints = 16;

/// The name as stored: white space trimmed at both ends, then 1..16 code points of valid UTF-8 with no
/// control, format (invisible) or private-use characters and no noncharacters. nullopt with `why`
/// (a sentence for the player) otherwise.
std::optional<std::string> normalizePlayerName(std::string_view raw, std::string* why = nullptr);

/// A name for a new player ("Swift Otter 42"), from `entropy` (any random number).
std::string generatedPlayerName(std::uint64_t entropy);

} // namespace sk::service
