#pragma once
// The few pieces of cryptography the accounts need, on OpenSSL: random ids and secrets, the hash that
// is stored in place of a secret, and a comparison whose time does not depend on where bytes differ.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service {

using Sha256 = std::array<std::uint8_t, 32>;

/// `bytes` random bytes from the system's generator, as lower-case hex. Throws when it fails.
std::string randomHex(std::size_t bytes);
Sha256 sha256(std::string_view data);
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

/// True when `s` is exactly `length` lower-case hex digits.
bool isLowerHex(std::string_view s, std::size_t length);
std::string toHex(std::span<const std::uint8_t> bytes);

/// Standard base64 (RFC 4648, padding optional, no white space). nullopt on any other character, a
/// misplaced '=' or a decoded size over `maxBytes`; `tooLarge` tells that last case apart.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t maxBytes,
                                                      bool* tooLarge = nullptr);
std::string encodeBase64(std::span<const std::uint8_t> bytes);

} // namespace sk::service
