#include "service/PlayerName.h"

#include "platform/core/Utf8.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sk::service {

namespace {

/// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. False on any bad byte.
bool decodeStrict(std::string_view s, std::vector<char32_t>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(len) > s.size()) {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return true;
}

bool isSpace(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

/// Characters that draw nothing, steer the text's direction or stand for nothing a player could type
/// on purpose: a name of them would look empty or impersonate another.
bool isForbidden(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return true; // C0 and C1 controls, tab and line breaks included
    }
    static constexpr std::array<std::pair<char32_t, char32_t>, 22> kRanges{{
        {0x00AD, 0x00AD},   // soft hyphen
        {0x034F, 0x034F},   // combining grapheme joiner
        {0x061C, 0x061C},   // Arabic letter mark
        {0x115F, 0x1160},   // Hangul fillers
        {0x17B4, 0x17B5},   // Khmer inherent vowels
        {0x180B, 0x180F},   // Mongolian variation selectors and vowel separator
        {0x200B, 0x200F},   // zero-width space, joiners, direction marks
        {0x2028, 0x202E},   // line and paragraph separators, embeddings and overrides
        {0x2060, 0x206F},   // word joiner, invisible operators, isolates
        {0x3164, 0x3164},   // Hangul filler
        {0xE000, 0xF8FF},   // private use
        {0xFDD0, 0xFDEF},   // noncharacters
        {0xFE00, 0xFE0F},   // variation selectors
        {0xFEFF, 0xFEFF},   // byte order mark
        {0xFFA0, 0xFFA0},   // half-width Hangul filler
        {0xFFF0, 0xFFFC},   // specials, object replacement
        {0x1BCA0, 0x1BCA3}, // shorthand format controls
        {0x1D173, 0x1D17A}, // musical format controls
        {0xE0000, 0xE0FFF}, // tags and variation selectors supplement
        {0xF0000, 0x10FFFF}, {0x110BD, 0x110BD}, {0x13430, 0x1343F},
    }};
    for (const auto& [lo, hi] : kRanges) {
        if (c >= lo && c <= hi) {
            return true;
        }
    }
    return (c & 0xFFFE) == 0xFFFE; // U+xFFFE and U+xFFFF of every plane
}

} // namespace

std::optional<std::string> normalizePlayerName(std::string_view raw, std::string* why) {
    const auto refuse = [&](const char* reason) -> std::optional<std::string> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    if (raw.size() > 256) {
        return refuse("the name is longer than 16 characters");
    }
    std::vector<char32_t> cps;
    if (!decodeStrict(raw, cps)) {
        return refuse("the name is not valid UTF-8");
    }
    std::size_t begin = 0;
    std::size_t end = cps.size();
    while (begin < end && isSpace(cps[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(cps[end - 1])) {
        --end;
    }
    if (begin == end) {
        return refuse("the name is empty");
    }
    if (end - begin > kMaxNameCodePoints) {
        return refuse("the name is longer than 16 characters");
    }
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        if (isForbidden(cps[i])) {
            return refuse("the name holds a control or invisible character");
        }
        appendUtf8(out, cps[i]);
    }
    return out;
}

std::string generatedPlayerName(std::uint64_t entropy) {
    static constexpr std::array<const char*, 16> kAdjectives{
        "Swift", "Lucky", "Brave", "Calm",   "Quick", "Bold",  "Keen", "Sly",
        "Wild",  "Sunny", "Rapid", "Steady", "Jolly", "Sharp", "Neat", "Zippy"};
    static constexpr std::array<const char*, 16> kAnimals{"Otter", "Fox",   "Hare", "Lynx", "Hawk",  "Wolf",
                                                          "Puma",  "Moose", "Owl",  "Yak",  "Crane", "Bison",
                                                          "Gecko", "Raven", "Seal", "Mink"};
    const char* adjective = kAdjectives[entropy % kAdjectives.size()];
    const char* animal = kAnimals[(entropy >> 8) % kAnimals.size()];
    const auto number = static_cast<unsigned>((entropy >> 16) % 100);
    return std::string(adjective) + " " + animal + " " + std::to_string(number);
}

} // namespace sk::service
