#pragma once
// Text conversion between the game's UTF-8 strings and Java's UTF-16 strings. JNI's own "UTF" calls
// use a modified UTF-8 that differs for characters outside the basic plane and for NUL (and checked
// JNI aborts on text that is not in that form), so the JNI back-end passes UTF-16 instead.

#include <string>
#include <string_view>

namespace sk {

/// UTF-8 to UTF-16. A malformed sequence becomes U+FFFD; nothing is dropped silently.
std::u16string utf8ToUtf16(std::string_view text);
/// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace sk
