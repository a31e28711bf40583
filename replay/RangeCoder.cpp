/*
 * Codes each byte as eight binary decisions, top bit first, with an adaptive probability picked by
 * the previous byte and the bits already known. The encoder and the decoder walk identical models
 * in step: both must compute the same bound and make the same update for each bit, or everything
 * after it decodes wrongly. The encoder's closing flush matches the five bytes the decoder loads
 * up front, so a sound stream is used up exactly.
 */
#include "replay/RangeCoder.h"

#include <array>
#include <memory>

namespace sk::replay {

namespace {

constexpr std::uint32_t kTop = 1u << 24;
constexpr int kProbBits = 11;
// A probability is the chance of a 0 bit in 2048ths, and starts at 1024, one half.
constexpr std::uint16_t kProbInit = 1u << (kProbBits - 1);
// Each coded bit moves its probability 1/32 of the way: from 1024, a 0 gives 1056 and a 1 gives
// 992. The truncating shift stops it between 31 and 2017, so neither bit ever loses its whole
// share of the range.
constexpr int kMoveBits = 5;

/// One probability per (previous byte, position in the bit tree of the current byte).
struct Model {
    std::array<std::uint16_t, 256 * 256> probs;
    Model() { probs.fill(kProbInit); }
    std::uint16_t* tree(std::uint8_t previous) { return &probs[static_cast<std::size_t>(previous) * 256]; }
};

class Encoder {
public:
    explicit Encoder(std::vector<std::uint8_t>& out) : m_out(out) {}
    void bit(std::uint16_t& p, unsigned b) {
        const std::uint32_t bound = (m_range >> kProbBits) * p;
        if (b == 0) {
            m_range = bound;
            p = static_cast<std::uint16_t>(p + (((1u << kProbBits) - p) >> kMoveBits));
        } else {
            m_low += bound;
            m_range -= bound;
            p = static_cast<std::uint16_t>(p - (p >> kMoveBits));
        }
        while (m_range < kTop) {
            m_range <<= 8;
            shiftLow();
        }
    }
    void finish() {
        for (int i = 0; i < 5; ++i) {
            shiftLow();
        }
    }

private:
    void shiftLow() {
        // A top byte of 0xFF could still be changed by a later carry, so it is only counted in
        // m_cacheSize. Otherwise the cached byte and the counted 0xFFs go out, each plus the
        // carry, which turns 0xFF into 0x00.
        if (static_cast<std::uint32_t>(m_low) < 0xFF000000u || (m_low >> 32) != 0) {
            std::uint8_t carry = static_cast<std::uint8_t>(m_low >> 32);
            std::uint8_t temp = m_cache;
            do {
                m_out.push_back(static_cast<std::uint8_t>(temp + carry));
                temp = 0xFF;
            } while (--m_cacheSize != 0);
            m_cache = static_cast<std::uint8_t>(m_low >> 24);
        }
        ++m_cacheSize;
        m_low = (m_low & 0x00FFFFFFu) << 8;
    }
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_low = 0;
    std::uint32_t m_range = 0xFFFFFFFFu;
    std::uint8_t m_cache = 0;
    std::uint64_t m_cacheSize = 1;
};

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> in) : m_in(in) {
        for (int i = 0; i < 5; ++i) {
            m_code = (m_code << 8) | next();
        }
    }
    unsigned bit(std::uint16_t& p) {
        const std::uint32_t bound = (m_range >> kProbBits) * p;
        unsigned b;
        if (m_code < bound) {
            m_range = bound;
            p = static_cast<std::uint16_t>(p + (((1u << kProbBits) - p) >> kMoveBits));
            b = 0;
        } else {
            m_code -= bound;
            m_range -= bound;
            p = static_cast<std::uint16_t>(p - (p >> kMoveBits));
            b = 1;
        }
        while (m_range < kTop) {
            m_range <<= 8;
            m_code = (m_code << 8) | next();
        }
        return b;
    }
    /// True when the stream was read to its end and no further.
    bool consumedExactly() const { return !m_overrun && m_pos == m_in.size(); }

private:
    std::uint32_t next() {
        // Zeros stand in past the end, so the decoding loop still finishes and the flag makes the
        // result false.
        if (m_pos >= m_in.size()) {
            m_overrun = true;
            return 0;
        }
        return m_in[m_pos++];
    }
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    std::uint32_t m_code = 0;
    std::uint32_t m_range = 0xFFFFFFFFu;
    bool m_overrun = false;
};

} // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out;
    out.reserve(in.size() / 2 + 16);
    auto model = std::make_unique<Model>();
    Encoder enc(out);
    std::uint8_t previous = 0;
    for (std::uint8_t byte : in) {
        std::uint16_t* tree = model->tree(previous);
        // The leading 1 marks the depth in the tree: 0x41 goes through 1, 2, 5, 10 and ends at
        // 0x141, which is 256 plus the byte.
        unsigned node = 1;
        for (int i = 7; i >= 0; --i) {
            const unsigned b = (byte >> i) & 1u;
            enc.bit(tree[node], b);
            node = (node << 1) | b;
        }
        previous = byte;
    }
    enc.finish();
    return out;
}

bool decompress(std::span<const std::uint8_t> in, std::size_t size, std::vector<std::uint8_t>& out) {
    out.clear();
    // The caller must bound `size` first, as parseHeader() does for replay files.
    out.reserve(size);
    auto model = std::make_unique<Model>();
    Decoder dec(in);
    std::uint8_t previous = 0;
    for (std::size_t k = 0; k < size; ++k) {
        std::uint16_t* tree = model->tree(previous);
        unsigned node = 1;
        while (node < 256) {
            node = (node << 1) | dec.bit(tree[node]);
        }
        previous = static_cast<std::uint8_t>(node - 256);
        out.push_back(previous);
    }
    return dec.consumedExactly();
}

} // namespace sk::replay
