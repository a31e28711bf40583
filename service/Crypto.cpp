/*
 * Wraps OpenSSL's random generator, SHA-256 and constant-time comparison, and adds hand-written
 * hex and base64 codecs. Random bytes leave as lower-case hex, the same form the hex check
 * accepts. The functions keep no state between calls. A failing OpenSSL call throws, while
 * malformed input is reported through the return value.
 */
#include "service/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace sk::service {

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// The string is twice as long as the count asked for: 16 bytes give 32 digits.
std::string randomHex(std::size_t bytes) {
    std::vector<std::uint8_t> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return toHex(buf);
}

Sha256 sha256(std::string_view data) {
    Sha256 out{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 ||
        len != out.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return out;
}

// Spans of different length are unequal at once, since CRYPTO_memcmp takes one length for both;
// only the contents are compared in constant time.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isLowerHex(std::string_view s, std::size_t length) {
    if (s.size() != length) {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

namespace {

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t maxBytes,
                                                      bool* tooLarge) {
    if (tooLarge) {
        *tooLarge = false;
    }
    std::size_t end = text.size();
    std::size_t padding = 0;
    // At most two '=' are stripped; a third stays in the data and fails the alphabet lookup.
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    if (padding && text.size() % 4 != 0) {
        return std::nullopt;
    }
    // A single leftover digit carries 6 bits, too few for a byte.
    if (end % 4 == 1) {
        return std::nullopt;
    }
    // Each full group of four gives 3 bytes, and a rest of 2 or 3 digits gives 1 or 2: "TWE=" has
    // end 3, so 0 + 2 = 2 bytes. Checking the size before the loop bounds the allocation, so
    // tooLarge can be set even for text that also holds bad characters.
    const std::size_t decoded = end / 4 * 3 + (end % 4 == 0 ? 0 : end % 4 - 1);
    if (decoded > maxBytes) {
        if (tooLarge) {
            *tooLarge = true;
        }
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(decoded);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const int v = base64Value(text[i]);
        if (v < 0) {
            return std::nullopt;
        }
        // Old bits may shift out of the top of acc, as at most 12 are still pending here.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // The bits left over must be zero, so each byte string has one encoding only.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        // "TQ" leaves four zero bits and gives one byte; "TR" leaves 0001 and is refused.
        return std::nullopt;
    }
    return out;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left gives two digits and "==", two give three digits and "=".
    if (i < bytes.size()) {
        std::uint32_t v = bytes[i] << 16;
        if (i + 1 < bytes.size()) {
            v |= bytes[i + 1] << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace sk::service
