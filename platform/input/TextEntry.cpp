/*
 * Edits one line of UTF-8 text under a limit counted in code points, not bytes. start opens an
 * entry, and both it and setText add their text through type, so the same filter and limit hold
 * for all of it. Edits, submit and cancel act only while editing, so late input cannot change a
 * finished line.
 */
#include "platform/input/TextEntry.h"

namespace sk {

namespace {

// Continuation bytes have the top bits 10: in the pair C3 A9, only A9 matches.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void TextEntry::start(std::string initial, size_t maxCodePoints) {
    m_text.clear();
    m_max = maxCodePoints;
    m_state = State::Editing;
    ++m_serial;
    // Comes after the state and limit are set, because type ignores text outside editing and stops
    // at the limit.
    type(initial);
}

size_t TextEntry::codePoints() const {
    size_t n = 0;
    for (const char c : m_text) {
        n += continuation(c) ? 0 : 1;
    }
    return n;
}

void TextEntry::type(std::string_view utf8) {
    if (m_state != State::Editing) {
        return;
    }
    size_t i = 0;
    while (i < utf8.size()) {
        // One character: its lead byte and the continuation bytes after it.
        size_t end = i + 1;
        while (end < utf8.size() && continuation(utf8[end])) {
            ++end;
        }
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const bool control = lead < 0x20 || lead == 0x7F;
        // A continuation byte in this place has no lead byte before it, so it is dropped with any
        // that follow.
        if (!control && !continuation(utf8[i])) {
            if (codePoints() >= m_max) {
                return;
            }
            m_text.append(utf8.substr(i, end - i));
        }
        i = end;
    }
}

void TextEntry::backspace() {
    if (m_state != State::Editing) {
        return;
    }
    // Strips the trailing bytes first and then the lead byte, so C3 A9 goes as one character.
    while (!m_text.empty() && continuation(m_text.back())) {
        m_text.pop_back();
    }
    if (!m_text.empty()) {
        m_text.pop_back();
    }
}

void TextEntry::setText(std::string_view utf8) {
    if (m_state != State::Editing) {
        return;
    }
    m_text.clear();
    type(utf8);
}

void TextEntry::submit() {
    if (m_state == State::Editing) {
        m_state = State::Submitted;
    }
}

void TextEntry::cancel() {
    if (m_state == State::Editing) {
        m_state = State::Cancelled;
    }
}

} // namespace sk
