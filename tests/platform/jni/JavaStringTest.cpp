// UTF-8 <-> UTF-16 conversion of the text that crosses into Java.

#include "platform/jni/JavaString.h"

#include <gtest/gtest.h>

using namespace sk;

TEST(JavaString, WellFormedTextRoundTrips) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Best Score", u"Best Score"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xF0\x9F\x9A\x97", u"\U0001F697"}, // outside the basic plane: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}, // the last code point
        {"\xEF\xBF\xBF", u"\uFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }
    // An embedded NUL is text like any other (JNI's modified UTF-8 would encode it differently).
    std::string withNul("a\0b", 3);
    EXPECT_EQ(utf8ToUtf16(withNul), std::u16string(u"a\0b", 3));
    EXPECT_EQ(utf16ToUtf8(std::u16string(u"a\0b", 3)), withNul);
}

TEST(JavaString, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                               // lone continuation byte
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},                   // truncated sequence
        {"\xC0\x80", u"\uFFFD\uFFFD"},                     // overlong NUL
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xFF"
         "ok",
         u"\uFFFDok"},
        {"\xC3"
         "A",
         u"\uFFFDA"}, // bad continuation: the next character survives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD"); // unpaired high surrogate
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xDE97)) + u"x"), "\xEF\xBF\xBDx"); // lone low surrogate
}
