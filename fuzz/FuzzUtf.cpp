// UTF-8 <-> UTF-16: any byte string converts without a crash; converting back and forth again changes
// nothing more (malformed input becomes U+FFFD once, and then stays), and well-formed text round-trips.

#include "platform/jni/JavaString.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = sk::utf8ToUtf16(bytes);
    const std::string narrow = sk::utf16ToUtf8(wide);
    check(sk::utf8ToUtf16(narrow) == wide);
    check(sk::utf16ToUtf8(sk::utf8ToUtf16(narrow)) == narrow);

    // The same bytes read as UTF-16 code units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2) {
        units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const std::string fromUnits = sk::utf16ToUtf8(units);
    check(sk::utf16ToUtf8(sk::utf8ToUtf16(fromUnits)) == fromUnits);
    return 0;
}
