/*
 * Converts a run's inputs, digest bits and checkpoints to and from the bytes of a replay file. On
 * the way out InputEncoder stores each frame as a difference from the one before or counts it as a
 * repeat, and writeFile() compresses the parts and frames them with a header and a checksum. On
 * the way in parseHeader() checks sizes, checksum and fields before readFile() unpacks anything.
 * Writers and readers must handle the same fields in the same order, and the encoder must be
 * flushed before its bytes are used.
 */
#include "replay/ReplayFile.h"

#include "replay/RangeCoder.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace sk::replay {

namespace {

constexpr std::uint8_t kMagic[4] = {'S', 'K', 'R', 'P'};
// Limits for decoded values in the units the file stores: whole acceleration steps and whole
// pixels.
constexpr std::int64_t kMaxAccelSteps =
    static_cast<std::int64_t>(InputState::kMaxAcceleration * InputState::kAccelerationSteps);
constexpr std::int64_t kMaxPixel = static_cast<std::int64_t>(InputState::kMaxPixel);
constexpr std::size_t kMaxCheckpointObjects = 4096;

// The bits of a frame's first byte, one for each group of inputs that changed. Zero is taken: it
// marks a run of repeated frames.
enum Mask : std::uint8_t { kAccel = 1, kPointer = 2, kFlags = 4, kKeys = 8, kTouches = 16 };

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02.
void putVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}
void putSigned(std::vector<std::uint8_t>& out, std::int64_t v) {
    // Zigzag order maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small differences of either sign stay
    // short: -64 to 63 fit in one byte.
    putVarint(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}
// Writes the lowest byte first whatever the machine's own byte order, so files move between
// platforms.
template <class T> void putFixed(std::vector<std::uint8_t>& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
}

/// Reads what the writers above wrote; every read checks the end, and a failed one stays failed.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b) : m_b(b) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_b.size(); }
    std::size_t left() const { return m_b.size() - m_pos; }
    std::uint8_t byte() {
        // A read past the end yields 0, so a caller may read several fields in a row and test ok()
        // once after them.
        if (m_pos >= m_b.size()) {
            m_ok = false;
            return 0;
        }
        return m_b[m_pos++];
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        // Ten groups of seven bits cover 64 bits; a tenth byte that still asks for more is a
        // failure.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                return v;
            }
        }
        m_ok = false;
        return 0;
    }
    std::int64_t signedVarint() {
        const std::uint64_t z = varint();
        // Undoes the zigzag of putSigned(): 3 becomes 1 ^ -1 = -2.
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
    template <class T> T fixed() {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        }
        return static_cast<T>(v);
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        // Comparing with left() avoids a sum that could wrap. On failure the position jumps to the
        // end, so loops that test atEnd() stop.
        if (n > left()) {
            m_ok = false;
            m_pos = m_b.size();
            return {};
        }
        auto s = m_b.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    void fail() { m_ok = false; }

private:
    std::span<const std::uint8_t> m_b;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Differences are taken between step numbers, not between floats, so rounding errors do not build
// up over a run.
std::int64_t accelSteps(float v) {
    return static_cast<std::int64_t>(std::nearbyint(v * InputState::kAccelerationSteps));
}
std::int64_t pixels(float v) {
    return static_cast<std::int64_t>(std::nearbyint(v));
}
std::uint8_t flagsOf(const FrameInput& f) {
    // Packs four booleans into bits 0 to 3: a pointer that is held and was just pressed gives 3.
    // decodeFrame() refuses the higher bits.
    return static_cast<std::uint8_t>((f.input.pointerHeld ? 1 : 0) | (f.input.pointerPressed ? 2 : 0) |
                                     (f.input.pointerReleased ? 4 : 0) | (f.paused ? 8 : 0));
}
bool sameTouches(const InputFrame& a, const InputFrame& b) {
    if (a.touchCount != b.touchCount) {
        return false;
    }
    // Slots past touchCount are not compared; what they hold does not count as a change.
    for (std::size_t i = 0; i < a.touchCount && i < InputFrame::kMaxTouches; ++i) {
        if (!(a.touches[i] == b.touches[i])) {
            return false;
        }
    }
    return true;
}

// On entry `f` holds the previous frame and is edited in place, so a group missing from the mask
// keeps its value. After a false return it may be half updated and must not be used.
bool decodeFrame(Reader& r, std::uint8_t mask, FrameInput& f) {
    if (mask & ~(kAccel | kPointer | kFlags | kKeys | kTouches)) {
        return false;
    }
    if (mask & kAccel) {
        for (float* a : {&f.input.acceleration.x, &f.input.acceleration.y, &f.input.acceleration.z}) {
            const std::int64_t steps = accelSteps(*a) + r.signedVarint();
            if (steps < -kMaxAccelSteps || steps > kMaxAccelSteps) {
                return false;
            }
            *a = static_cast<float>(steps) / InputState::kAccelerationSteps;
        }
    }
    if (mask & kPointer) {
        for (float* p : {&f.input.pointerPosition.x, &f.input.pointerPosition.y}) {
            const std::int64_t v = pixels(*p) + r.signedVarint();
            if (v < -kMaxPixel || v > kMaxPixel) {
                return false;
            }
            *p = static_cast<float>(v);
        }
    }
    if (mask & kFlags) {
        const std::uint8_t b = r.byte();
        if (b & ~0x0F) {
            return false;
        }
        f.input.pointerHeld = b & 1;
        f.input.pointerPressed = b & 2;
        f.input.pointerReleased = b & 4;
        f.paused = b & 8;
    }
    if (mask & kKeys) {
        const std::uint8_t n = r.byte();
        // The encoder sets the key bit only when some key differs, so an empty list cannot come
        // from it.
        if (n == 0 || n > f.input.keys.size()) {
            return false;
        }
        for (std::uint8_t i = 0; i < n; ++i) {
            const std::uint8_t index = r.byte();
            const std::uint8_t bits = r.byte();
            // The index is checked before it is used on the array, and a state may use only its
            // low three bits.
            if (index >= f.input.keys.size() || bits > 7) {
                return false;
            }
            f.input.keys[index] = bits;
        }
    }
    if (mask & kTouches) {
        const std::uint8_t n = r.byte();
        if (n > InputFrame::kMaxTouches) {
            return false;
        }
        // Touches are not stored as differences: when any of them changes, the whole list is sent
        // again.
        f.input.touchCount = n;
        for (std::uint8_t i = 0; i < n; ++i) {
            Touch& t = f.input.touches[i];
            const std::int64_t id = r.signedVarint();
            const std::int64_t x = r.signedVarint();
            const std::int64_t y = r.signedVarint();
            const std::uint8_t phase = r.byte();
            // The values are tested at 64 bits, before the casts below narrow them.
            if (id < INT32_MIN || id > INT32_MAX || x < -kMaxPixel || x > kMaxPixel || y < -kMaxPixel ||
                y > kMaxPixel || phase > static_cast<std::uint8_t>(TouchPhase::Ended)) {
                return false;
            }
            t = {static_cast<int>(id),
                 {static_cast<float>(x), static_cast<float>(y)},
                 static_cast<TouchPhase>(phase)};
        }
        // Clears the slots left over from the previous frame, so a lifted finger does not linger
        // in the array.
        for (std::size_t i = n; i < InputFrame::kMaxTouches; ++i) {
            f.input.touches[i] = {};
        }
    }
    // Zeros read past the end can pass the range checks above; this is what turns a cut-off frame
    // into a failure.
    return r.ok();
}

} // namespace

// Writes the mask and then the changed groups in the order decodeFrame() reads them. The caller
// must pass as `previous` the frame the reader will hold at that point.
void encodeFrame(const FrameInput& previous, const FrameInput& f, std::vector<std::uint8_t>& out) {
    const InputFrame& a = previous.input;
    const InputFrame& b = f.input;
    std::uint8_t mask = 0;
    if (!(a.acceleration == b.acceleration)) {
        mask |= kAccel;
    }
    if (!(a.pointerPosition == b.pointerPosition)) {
        mask |= kPointer;
    }
    if (flagsOf(previous) != flagsOf(f)) {
        mask |= kFlags;
    }
    if (a.keys != b.keys) {
        mask |= kKeys;
    }
    if (!sameTouches(a, b)) {
        mask |= kTouches;
    }
    out.push_back(mask);
    if (mask & kAccel) {
        putSigned(out, accelSteps(b.acceleration.x) - accelSteps(a.acceleration.x));
        putSigned(out, accelSteps(b.acceleration.y) - accelSteps(a.acceleration.y));
        putSigned(out, accelSteps(b.acceleration.z) - accelSteps(a.acceleration.z));
    }
    if (mask & kPointer) {
        // A pointer moving from x 100 to 103 stores the difference 3, a single byte, where the
        // position itself would take two.
        putSigned(out, pixels(b.pointerPosition.x) - pixels(a.pointerPosition.x));
        putSigned(out, pixels(b.pointerPosition.y) - pixels(a.pointerPosition.y));
    }
    if (mask & kFlags) {
        out.push_back(flagsOf(f));
    }
    if (mask & kKeys) {
        // The count goes ahead of the list, so the changed keys are counted in a pass of their
        // own.
        std::uint8_t n = 0;
        for (std::size_t i = 0; i < b.keys.size(); ++i) {
            n = static_cast<std::uint8_t>(n + (a.keys[i] != b.keys[i]));
        }
        out.push_back(n);
        for (std::size_t i = 0; i < b.keys.size(); ++i) {
            if (a.keys[i] != b.keys[i]) {
                out.push_back(static_cast<std::uint8_t>(i));
                out.push_back(b.keys[i]);
            }
        }
    }
    if (mask & kTouches) {
        const std::uint8_t n = std::min<std::uint8_t>(b.touchCount, InputFrame::kMaxTouches);
        out.push_back(n);
        for (std::uint8_t i = 0; i < n; ++i) {
            const Touch& t = b.touches[i];
            // The finger id, position and phase are stored whole, so the reader needs nothing from
            // the previous list.
            putSigned(out, t.fingerId);
            putSigned(out, pixels(t.position.x));
            putSigned(out, pixels(t.position.y));
            out.push_back(static_cast<std::uint8_t>(t.phase));
        }
    }
}

void InputEncoder::add(const FrameInput& f) {
    // For frames A, A, A, B this writes A's changes, then a zero byte with the count 2, then B's
    // changes.
    if (f == m_previous) {
        ++m_repeats;
        return;
    }
    // The pending repeats belong to the old frame and must go out before the new one.
    flush();
    encodeFrame(m_previous, f, *m_out);
    m_previous = f;
}

// Also needed after the last frame, or the repeats at the end of the run are missing and
// readFile() finds too few frames. With nothing pending it writes nothing, so an extra call is
// harmless.
void InputEncoder::flush() {
    if (m_repeats > 0) {
        m_out->push_back(0);
        putVarint(*m_out, m_repeats);
        m_repeats = 0;
    }
}

// The frame is stored as the distance from the previous checkpoint: frames 59 and 119 become 59
// and 60. Frames must rise, since the subtraction is unsigned and readFile() refuses a zero step
// after the first. The number of checkpoints, which readFile() expects ahead of them, is not
// written here and is up to the caller.
void appendCheckpoint(const Checkpoint& c, std::uint32_t previousFrame, std::vector<std::uint8_t>& out) {
    putVarint(out, c.frame - previousFrame);
    putFixed(out, c.worldHash);
    putSigned(out, c.score);
    putSigned(out, c.fuel);
    putVarint(out, c.objects.size());
    out.insert(out.end(), c.objects.begin(), c.objects.end());
}

std::optional<FileHeader> parseHeader(std::span<const std::uint8_t> bytes, ReadError& kind,
                                      std::string& why) {
    // The default for the checks below: a branch that sets only `why` reports damage.
    kind = ReadError::Damaged;
    if (bytes.size() > kMaxFileBytes) {
        kind = ReadError::TooLarge;
        why = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return std::nullopt;
    }
    if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why = "not a replay file";
        return std::nullopt;
    }
    // The extra 4 bytes are the checksum. With this length assured, the field reads below need no
    // ok() test, as long as kHeaderBytes covers every one of them.
    if (bytes.size() < kHeaderBytes + 4) {
        why = "truncated (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    Reader r(bytes.subspan(4));
    FileHeader h;
    h.formatVersion = r.fixed<std::uint16_t>();
    const auto reserved = r.fixed<std::uint16_t>();
    h.simulationVersion = r.fixed<std::uint32_t>();
    // Tested before the remaining fields and the checksum, because another format may lay them out
    // differently; such a file is reported as a wrong version, not as damaged.
    if (h.formatVersion != kFormatVersion) {
        kind = ReadError::WrongVersion;
        why = "format version " + std::to_string(h.formatVersion) + ", this build reads " +
              std::to_string(kFormatVersion);
        return std::nullopt;
    }
    for (auto& b : h.runId) {
        b = r.byte();
    }
    for (auto& g : h.generator) {
        g = r.fixed<std::uint32_t>();
    }
    h.frameTime = std::bit_cast<float>(r.fixed<std::uint32_t>());
    h.screenW = r.fixed<std::uint16_t>();
    h.screenH = r.fixed<std::uint16_t>();
    h.leadIn = r.fixed<std::uint32_t>();
    h.frames = r.fixed<std::uint32_t>();
    h.score = r.fixed<std::int64_t>();
    h.fuel = r.fixed<std::int32_t>();
    h.worldHash = r.fixed<std::uint64_t>();
    h.carriedScore = r.fixed<std::int32_t>();
    h.carriedFuel = r.fixed<std::int32_t>();
    h.carriedFlags = r.fixed<std::uint32_t>();
    h.rawSize = r.fixed<std::uint32_t>();
    h.packedSize = r.fixed<std::uint32_t>();
    const std::size_t expected = kHeaderBytes + static_cast<std::size_t>(h.packedSize) + 4;
    // The length must match exactly, so both a cut-off file and one with something appended are
    // refused. readFile() relies on this when it takes the payload's subspan.
    if (bytes.size() != expected) {
        why =
            bytes.size() < expected
                ? "truncated (" + std::to_string(bytes.size()) + " of " + std::to_string(expected) + " bytes)"
                : "has " + std::to_string(bytes.size() - expected) +
                      (bytes.size() - expected == 1 ? " byte" : " bytes") + " after its end";
        return std::nullopt;
    }
    // The checksum is the last four bytes, lowest first, and covers everything before them, the
    // magic included.
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        stored |= static_cast<std::uint32_t>(bytes[bytes.size() - 4 + static_cast<std::size_t>(i)])
                  << (8 * i);
    }
    if (stored != crc32(bytes.first(bytes.size() - 4))) {
        why = "damaged (checksum mismatch)";
        return std::nullopt;
    }
    // From here the file is what a writer wrote: what fails now is a writer of another kind.
    if (reserved != 0 || (h.generator[0] | h.generator[1] | h.generator[2] | h.generator[3]) == 0 ||
        (h.carriedFlags & ~(kCarriedWrecked | kCarriedCounting)) != 0) {
        why = "damaged (bad header fields)";
        return std::nullopt;
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(h.frameTime > 0.f && h.frameTime <= 0.25f)) {
        why = "damaged (frame time out of range)";
        return std::nullopt;
    }
    if (h.screenW < 1 || h.screenH < 1 || h.screenW > kMaxScreenSide || h.screenH > kMaxScreenSide) {
        why = "damaged (screen size " + std::to_string(h.screenW) + "x" + std::to_string(h.screenH) + ")";
        return std::nullopt;
    }
    if (h.frames < 1 || h.frames > kMaxFrames || h.leadIn > kMaxFrames) {
        // Counts over the limit are reported as too large; a run of zero frames is damage. A
        // lead-in of zero is allowed.
        kind = h.frames > kMaxFrames || h.leadIn > kMaxFrames ? ReadError::TooLarge : ReadError::Damaged;
        why = "run of " + std::to_string(h.frames) + " frames after " + std::to_string(h.leadIn) +
              " (at most " + std::to_string(kMaxFrames) + " each)";
        return std::nullopt;
    }
    // rawSize comes from the file and decides how much memory decompress() reserves, so it is held
    // to what the frame count can justify. The frame count itself was limited just above.
    const std::size_t maxRaw = static_cast<std::size_t>(h.frames) * kMaxBytesPerFrame + 64;
    if (h.rawSize > maxRaw) {
        why = "damaged (payload larger than its frames need)";
        return std::nullopt;
    }
    kind = ReadError::None;
    return h;
}

// The header is taken by value because the format version and both sizes are filled in here,
// whatever the caller put there. The other fields are written as given, so the caller must set
// them. A new field has to be added here, in parseHeader() and in kHeaderBytes together.
std::vector<std::uint8_t> writeFile(FileHeader h, std::span<const std::uint8_t> inputs,
                                    std::span<const std::uint8_t> digestBits,
                                    std::span<const std::uint8_t> checkpoints) {
    std::vector<std::uint8_t> raw;
    raw.reserve(inputs.size() + digestBits.size() + checkpoints.size() + 16);
    // Each part is preceded by its length, which is how readFile() finds the borders after
    // unpacking.
    for (auto part : {inputs, digestBits, checkpoints}) {
        putVarint(raw, part.size());
        raw.insert(raw.end(), part.begin(), part.end());
    }
    // The parts are packed as one stream, so rawSize counts the length prefixes as well.
    const std::vector<std::uint8_t> packed = compress(raw);
    h.formatVersion = kFormatVersion;
    h.rawSize = static_cast<std::uint32_t>(raw.size());
    h.packedSize = static_cast<std::uint32_t>(packed.size());
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + packed.size() + 4);
    out.insert(out.end(), kMagic, kMagic + 4);
    putFixed(out, h.formatVersion);
    // The reserved field; parseHeader() refuses anything but zero here.
    putFixed(out, std::uint16_t{0});
    putFixed(out, h.simulationVersion);
    out.insert(out.end(), h.runId.begin(), h.runId.end());
    for (auto g : h.generator) {
        putFixed(out, g);
    }
    // Stored as its bit pattern, so playback gets exactly the recorded frame time, with no
    // rounding through text or fixed point.
    putFixed(out, std::bit_cast<std::uint32_t>(h.frameTime));
    // The screen sides have 16 bits each, and parseHeader() accepts only 1 to kMaxScreenSide.
    putFixed(out, static_cast<std::uint16_t>(h.screenW));
    putFixed(out, static_cast<std::uint16_t>(h.screenH));
    putFixed(out, h.leadIn);
    putFixed(out, h.frames);
    putFixed(out, h.score);
    putFixed(out, h.fuel);
    putFixed(out, h.worldHash);
    putFixed(out, h.carriedScore);
    putFixed(out, h.carriedFuel);
    putFixed(out, h.carriedFlags);
    putFixed(out, h.rawSize);
    putFixed(out, h.packedSize);
    out.insert(out.end(), packed.begin(), packed.end());
    // The checksum is computed from `out` before its own four bytes are appended, so it does not
    // cover itself.
    putFixed(out, crc32(out));
    return out;
}

std::optional<ReplayData> readFile(std::span<const std::uint8_t> bytes, ReadError& kind, std::string& why) {
    std::optional<FileHeader> h = parseHeader(bytes, kind, why);
    if (!h) {
        return std::nullopt;
    }
    // parseHeader() left this at None; the payload checks below need the damage default again.
    kind = ReadError::Damaged;
    std::vector<std::uint8_t> raw;
    if (!decompress(bytes.subspan(kHeaderBytes, h->packedSize), h->rawSize, raw)) {
        why = "damaged (payload does not unpack)";
        return std::nullopt;
    }
    ReplayData d;
    d.header = *h;
    Reader outer(raw);
    const auto part = [&](std::span<const std::uint8_t>& s) {
        const std::uint64_t n = outer.varint();
        // The length is compared at 64 bits before it is cast to size_t, so a huge value cannot be
        // cut down to a plausible one.
        s = outer.ok() && n <= outer.left() ? outer.bytes(static_cast<std::size_t>(n))
                                            : std::span<const std::uint8_t>{};
        // Catches a length that was too long. With 6 bytes left, a length of 10 takes nothing and
        // 10 > 6 + 0 fails; a length of 4 is taken and 4 > 2 + 4 does not.
        if (n > outer.left() + s.size()) {
            outer.fail();
        }
    };
    std::span<const std::uint8_t> inputs, bits, checks;
    part(inputs);
    part(bits);
    part(checks);
    // Bytes left over after the third part are refused as well.
    if (!outer.ok() || !outer.atEnd()) {
        why = "damaged (payload parts)";
        return std::nullopt;
    }
    // Inputs.
    d.frames.reserve(h->frames);
    Reader r(inputs);
    // The first frame is decoded against a default FrameInput, so the encoder must start from the
    // same one.
    FrameInput current;
    while (!r.atEnd() && r.ok()) {
        const std::uint8_t mask = r.byte();
        if (mask == 0) {
            const std::uint64_t n = r.varint();
            // Comparing with the frames still missing keeps a few bytes from expanding past the
            // header's count. A count that could not be read comes back as 0 and is refused here
            // too.
            if (n == 0 || n > h->frames - d.frames.size()) {
                why = "damaged (frame run past the end)";
                return std::nullopt;
            }
            d.frames.insert(d.frames.end(), static_cast<std::size_t>(n), current);
            continue;
        }
        // The frame count is tested first, so surplus input is refused before it is decoded.
        if (d.frames.size() >= h->frames || !decodeFrame(r, mask, current)) {
            why = "damaged (input of frame " + std::to_string(d.frames.size()) + ")";
            return std::nullopt;
        }
        // Stores a copy; `current` stays as the base for the next frame's differences.
        d.frames.push_back(current);
    }
    // Input that ends early is refused: every frame of the run needs its input.
    if (!r.ok() || d.frames.size() != h->frames) {
        why = "damaged (" + std::to_string(d.frames.size()) + " frames of input for " +
              std::to_string(h->frames) + ")";
        return std::nullopt;
    }
    // Digest bits.
    if (bits.size() != (h->frames + 7) / 8) {
        why = "damaged (frame digests)";
        return std::nullopt;
    }
    // One bit per frame, rounded up to whole bytes: 1805 frames take (1805 + 7) / 8 = 226 bytes.
    d.digestBits.assign(bits.begin(), bits.end());
    // Checkpoints.
    Reader c(checks);
    const std::uint64_t count = c.varint();
    // Checkpoints sit on different frames, so there cannot be more of them than frames.
    if (!c.ok() || count > h->frames) {
        why = "damaged (checkpoints)";
        return std::nullopt;
    }
    std::uint32_t previous = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        Checkpoint cp;
        const std::uint64_t step = c.varint();
        // Limiting the step first keeps the sum from wrapping. Frames count from 0, so in a run of
        // 120 the steps 59 and 60 reach frame 119, and one more step is refused. Only the first
        // checkpoint may have a step of 0, which puts it on frame 0.
        if (step > h->frames || previous + step >= h->frames || (i > 0 && step == 0)) {
            why = "damaged (checkpoint " + std::to_string(i) + ")";
            return std::nullopt;
        }
        cp.frame = previous + static_cast<std::uint32_t>(step);
        previous = cp.frame;
        cp.worldHash = c.fixed<std::uint64_t>();
        const std::int64_t score = c.signedVarint();
        const std::int64_t fuel = c.signedVarint();
        const std::uint64_t n = c.varint();
        // Score and fuel are read at 64 bits and checked before they are narrowed below. The
        // object count must respect both the fixed cap and the bytes that remain, so the copy that
        // follows stays bounded.
        if (!c.ok() || score < INT32_MIN || score > INT32_MAX || fuel < INT32_MIN || fuel > INT32_MAX ||
            n > kMaxCheckpointObjects || n > c.left()) {
            why = "damaged (checkpoint " + std::to_string(i) + ")";
            return std::nullopt;
        }
        cp.score = static_cast<std::int32_t>(score);
        cp.fuel = static_cast<std::int32_t>(fuel);
        auto objects = c.bytes(static_cast<std::size_t>(n));
        cp.objects.assign(objects.begin(), objects.end());
        d.checkpoints.push_back(std::move(cp));
    }
    // All of the part must be used up by the declared number of checkpoints.
    if (!c.ok() || !c.atEnd()) {
        why = "damaged (checkpoints)";
        return std::nullopt;
    }
    kind = ReadError::None;
    return d;
}

// The common reflected CRC-32, as used by zlib and PNG; empty input gives 0. The table is built on
// the first call, and the language makes that initialisation happen once even when several threads
// arrive together.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                // Eight steps work out what one byte value does to the remainder, so the loop
                // below can take a whole byte at a time.
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Two digits for each byte, high half first and leading zeros kept, so 0x0A becomes "0a" and the
// result always has 32 characters.
std::string hexRunId(const std::array<std::uint8_t, 16>& id) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(32);
    for (std::uint8_t b : id) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

std::array<std::uint8_t, 16> newRunId() {
    std::random_device rd;
    std::array<std::uint8_t, 16> id{};
    // Each random value fills four bytes, so the id's size must stay a multiple of four or the
    // inner loop would write past its end.
    for (std::size_t i = 0; i < id.size(); i += 4) {
        const std::uint32_t v = rd();
        for (std::size_t k = 0; k < 4; ++k) {
            id[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return id;
}

} // namespace sk::replay
