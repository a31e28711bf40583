/*
 * Bridges an in-memory map of preferences and the browser's localStorage. Three JavaScript
 * functions read, write and clear the entries; each catches its own exceptions and hands any text
 * back in a malloc'd buffer that takeText copies and frees. Construction fetches the entries under
 * the prefix as one text and decodes them into m_values, the map the getters answer from. A set
 * changes that map first and then writes the encoded value through. The first storage failure
 * clears m_durable, after which sets and deletes touch memory only.
 */
#include "platform/services/PreferenceStoreWeb.h"

#include <emscripten.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

// clang-format off
// Every "<prefix>name\nvalue" pair of localStorage, each followed by "\n" (names and stored values never
// hold a newline: keys are checked, texts with one are stored as base64), or null when unreadable.
EM_JS(char*, skPrefsReadAll, (const char* prefix), {
    try {
        const p = UTF8ToString(prefix);
        let out = "";
        for (let i = 0; i < localStorage.length; i++) {
            const k = localStorage.key(i);
            if (k !== null && k.startsWith(p)) {
                const v = localStorage.getItem(k);
                const name = k.substring(p.length);
                // An entry holding a newline would shift the name and value lines after it, so it
                // is left out.
                if (v !== null && name.indexOf("\n") < 0 && v.indexOf("\n") < 0) {
                    out += name + "\n" + v + "\n";
                }
            }
        }
        // The byte count leaves out the terminating NUL, hence the extra one. With no matching
        // entry the caller still gets an empty text, not the null that the constructor treats as a
        // failed read.
        const n = lengthBytesUTF8(out) + 1;
        const buf = _malloc(n);
        stringToUTF8(out, buf, n);
        return buf;
    } catch (e) {
        return 0;
    }
});

// Empty on success, else the browser's reason.
EM_JS(char*, skPrefsWrite, (const char* key, const char* value, int remove), {
    let error = "";
    try {
        if (remove) {
            localStorage.removeItem(UTF8ToString(key));
        } else {
            localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
        }
        return 0;
    } catch (e) {
        error = (e && e.name ? e.name + ": " : "") + (e && e.message ? e.message : String(e));
    }
    const n = lengthBytesUTF8(error) + 1;
    const buf = _malloc(n);
    stringToUTF8(error, buf, n);
    return buf;
});

// Null on success, else the browser's reason in a buffer the caller must free.
EM_JS(char*, skPrefsClear, (const char* prefix), {
    try {
        const p = UTF8ToString(prefix);
        // Names are gathered before anything is removed, because a removal can renumber the
        // remaining entries: with index 0 gone, its neighbour could slide into its place and i++
        // would step over it.
        const doomed = [];
        for (let i = 0; i < localStorage.length; i++) {
            const k = localStorage.key(i);
            if (k !== null && k.startsWith(p)) {
                doomed.push(k);
            }
        }
        doomed.forEach(function(k) { localStorage.removeItem(k); });
        return 0;
    } catch (e) {
        const text = String(e && e.message ? e.message : e);
        const n = lengthBytesUTF8(text) + 1;
        const buf = _malloc(n);
        stringToUTF8(text, buf, n);
        return buf;
    }
});
// clang-format on

namespace sk {

namespace {

const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into a 24-bit number and emits it as four 6-bit digits; one or two leftover
// bytes are padded with '='. The bytes 00 01 give 0x000100, whose leading digits are 0, 0 and 4,
// so the result is "AAE=".
std::string toBase64(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Going through uint8_t keeps a byte of 0x80 or above from sign-extending over its
        // neighbours.
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint8_t(bytes[i + 2]);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Collects 6-bit digits in acc and emits a byte whenever eight bits are ready. For "AAE=" the
// digits 0 and 0 yield byte 00 with four bits left over; the digit 4 makes ten, yielding 01, and
// the last two bits are dropped. When it returns false, out may hold a partial result.
bool fromBase64(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) {
        return false;
    }
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            if (i + 2 < text.size()) {
                return false; // padding only at the end
            }
            ++padding;
            continue;
        }
        if (padding) {
            return false;
        }
        // strchr also matches the alphabet's own terminator, so a NUL in the text needs the
        // separate test.
        const char* at = std::strchr(kBase64, c);
        if (!at || c == '\0') {
            return false;
        }
        acc = (acc << 6) | static_cast<uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}

/// True for well-formed UTF-8 without NUL bytes or newlines, which localStorage keeps unchanged.
bool plainText(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c == 0 || c == '\n') {
            return false;
        }
        // The lead byte gives the number of continuation bytes: 0xC3 starts with bits 110, so one
        // follows. A stray continuation byte such as 0x80 gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
            return false;
        }
        // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
        // continuation bytes.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length. The pair C0 80 decodes to 0, which is below
        // 0x80, so it is refused.
        const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false; // over-long forms and surrogates do not survive the trip through JavaScript
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Takes ownership of a buffer from the JavaScript side. Null becomes an empty text, which is how a
// successful write or clear reads to the callers.
std::string takeText(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

} // namespace

// The two-character tag keeps the types apart: the integer 5 becomes "i:5", while the text "i:5"
// becomes "s:i:5".
std::string LocalStoragePreferenceStore::encode(const std::variant<int, std::string>& value) {
    if (const int* n = std::get_if<int>(&value)) {
        return "i:" + std::to_string(*n);
    }
    const std::string& text = std::get<std::string>(value);
    return plainText(text) ? "s:" + text : "b:" + toBase64(text);
}

// On false, value is left untouched, because each case parses into a local first.
bool LocalStoragePreferenceStore::decode(const std::string& stored, std::variant<int, std::string>& value) {
    if (stored.size() < 2 || stored[1] != ':') {
        return false;
    }
    const std::string_view body(stored.data() + 2, stored.size() - 2);
    switch (stored[0]) {
    case 'i': {
        int n = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), n);
        // The whole body must be one number that fits an int: "12x" stops early and "99999999999"
        // is out of range, so both are refused.
        if (ec != std::errc() || end != body.data() + body.size() || body.empty()) {
            return false;
        }
        value = n;
        return true;
    }
    case 's':
        value = std::string(body);
        return true;
    case 'b': {
        std::string bytes;
        if (!fromBase64(body, bytes)) {
            return false;
        }
        value = std::move(bytes);
        return true;
    }
    default:
        return false;
    }
}

LocalStoragePreferenceStore::LocalStoragePreferenceStore(DeviceLog& log, std::string prefix)
    : m_log(log), m_prefix(std::move(prefix)) {
    char* all = skPrefsReadAll(m_prefix.c_str());
    if (!all) {
        reportFailure("reading the stored preferences");
        return;
    }
    const std::string text = takeText(all);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nameEnd = text.find('\n', pos);
        // A missing name end is passed on as it is, since npos + 1 would wrap to 0 and search from
        // the start again.
        const size_t valueEnd = nameEnd == std::string::npos ? nameEnd : text.find('\n', nameEnd + 1);
        if (valueEnd == std::string::npos) {
            break;
        }
        const std::string name = text.substr(pos, nameEnd - pos);
        const std::string stored = text.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        std::variant<int, std::string> value;
        if (decode(stored, value)) {
            m_values[name] = std::move(value);
        } else {
            m_log.write("preferences: the stored value of '" + name + "' is malformed and was ignored");
        }
        pos = valueEnd + 1;
    }
}

// Logs only while m_durable is still set. Nothing sets it again, so one failure lasts for the life
// of the store.
void LocalStoragePreferenceStore::reportFailure(const std::string& what) {
    if (m_durable) {
        m_log.write("preferences: localStorage failed while " + what +
                    "; preferences are kept in memory for this session");
    }
    m_durable = false;
}

void LocalStoragePreferenceStore::store(const std::string& key, const std::variant<int, std::string>& value) {
    m_values[key] = value;
    if (!m_durable) {
        return;
    }
    // A newline would break the line pairs read back at construction, and c_str() would cut the
    // key at a NUL, storing "a\0b" under "a". Such a key leaves m_durable alone, so other keys are
    // still written.
    if (key.find('\n') != std::string::npos || key.find('\0') != std::string::npos) {
        m_log.write("preferences: a key with a newline or NUL byte is kept in memory only");
        return;
    }
    const std::string error = takeText(skPrefsWrite((m_prefix + key).c_str(), encode(value).c_str(), 0));
    if (!error.empty()) {
        reportFailure("storing '" + key + "' (" + error + ")");
    }
}

bool LocalStoragePreferenceStore::HasKey(const std::string& key) {
    return m_values.count(key) != 0;
}

int LocalStoragePreferenceStore::GetInt(const std::string& key) {
    return GetInt(key, 0);
}

// No conversion takes place: a key that holds a text gives the fallback, as an absent key does.
int LocalStoragePreferenceStore::GetInt(const std::string& key, int fallback) {
    auto it = m_values.find(key);
    const int* v = it == m_values.end() ? nullptr : std::get_if<int>(&it->second);
    return v ? *v : fallback;
}

void LocalStoragePreferenceStore::SetInt(const std::string& key, int value) {
    store(key, value);
}

// A key that holds an integer reads as an empty text.
std::string LocalStoragePreferenceStore::GetString(const std::string& key) {
    auto it = m_values.find(key);
    const std::string* v = it == m_values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void LocalStoragePreferenceStore::SetString(const std::string& key, const std::string& value) {
    store(key, value);
}

void LocalStoragePreferenceStore::DeleteAll() {
    m_values.clear();
    if (!m_durable) {
        return;
    }
    // Only names under the prefix are removed, so other entries of the same origin stay.
    const std::string error = takeText(skPrefsClear(m_prefix.c_str()));
    if (!error.empty()) {
        reportFailure("deleting the stored preferences (" + error + ")");
    }
}

} // namespace sk
