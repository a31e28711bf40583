#pragma once
// The replay file: what a run needs to be played again, and the checks that the play gives what the
// recording saw. Layout (little-endian):
//
//   "SKRP"  u16 format version  u16 0  u32 simulation version  16 bytes run id
//   u32 x4 generator state at the run's scene load   u32 frame time (float bits)
//   u16 screen width, height   u32 lead-in frames (from the scene load to the first recorded frame)
//   u32 frames   i64 score   i32 fuel   u64 world hash
//   i32 score, i32 fuel, u32 flags (1 car wrecked, 2 counting) as the scene found them, left by a run before
//   u32 raw size  u32 packed size  packed payload   u32 CRC-32 of everything before it
//
// The payload (range-coded, RangeCoder.h) holds three parts, each a varint length and its bytes: every
// frame's input, delta-coded against the frame before (a run of unchanged frames is one count); one
// bit per frame of a digest of the run's state (score, fuel, generator, the car), which finds the first
// frame that plays differently; and checkpoints (every 60th frame and the last) with the world's hash,
// score, fuel and a byte per moving object, which name what differs.

#include "platform/input/InputState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sk::replay {

inline constexpr std::uint16_t kFormatVersion = 1;
/// The largest file accepted, and the longest run: an hour of play at 60 frames a second.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;
inline constexpr std::uint32_t kMaxFrames = 60u * 60u * 60u;
/// A frame's input never takes more than this many bytes in the payload.
inline constexpr std::size_t kMaxBytesPerFrame = 96;
inline constexpr int kMaxScreenSide = 16384;
inline constexpr std::uint32_t kCheckpointEvery = 60;

/// One recorded frame: the input it read, and whether the runtime was paused in it.
struct FrameInput {
    InputFrame input;
    bool paused = false;
    bool operator==(const FrameInput&) const = default;
};

struct Checkpoint {
    std::uint32_t frame = 0; ///< index of the recorded frame, after which it was taken
    std::uint64_t worldHash = 0;
    std::int32_t score = 0;
    std::int32_t fuel = 0;
    std::vector<std::uint8_t> objects; ///< one digest byte per moving object, in creation order
    bool operator==(const Checkpoint&) const = default;
};

struct FileHeader {
    std::uint16_t formatVersion = kFormatVersion;
    std::uint32_t simulationVersion = 0;
    std::array<std::uint8_t, 16> runId{};
    std::array<std::uint32_t, 4> generator{};
    float frameTime = 1.0f / 60.0f;
    int screenW = 0, screenH = 0;
    std::uint32_t leadIn = 0;
    std::uint32_t frames = 0;
    std::int64_t score = 0;
    std::int32_t fuel = 0;
    std::uint64_t worldHash = 0;
    /// The class-wide run state as the scene load found it (a run before leaves its counters until the
    /// new run's counters start): part of where the run begins.
    std::int32_t carriedScore = 0;
    std::int32_t carriedFuel = 0;
    std::uint32_t carriedFlags = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t packedSize = 0;
};
inline constexpr std::size_t kHeaderBytes = 4 + 2 + 2 + 4 + 16 + 16 + 4 + 4 + 4 + 4 + 8 + 4 + 8 + 12 + 4 + 4;
inline constexpr std::uint32_t kCarriedWrecked = 1, kCarriedCounting = 2;

/// Where reading stopped, so that the caller can tell a wrong version from a damaged file.
enum class ReadError { None, Damaged, WrongVersion, TooLarge };

/// Parses and checks the fixed part (magic, sizes, caps, versions and the checksum of the whole file).
std::optional<FileHeader> parseHeader(std::span<const std::uint8_t> bytes, ReadError& kind, std::string& why);

/// Appends the delta code of `f` after `previous` to `out`; a repeat of `previous` is left to the caller
/// (RepeatCounter) so that a still frame costs nothing.
void encodeFrame(const FrameInput& previous, const FrameInput& f, std::vector<std::uint8_t>& out);

/// Writes runs of unchanged frames as one count: feed every frame through it.
class InputEncoder {
public:
    explicit InputEncoder(std::vector<std::uint8_t>& out) : m_out(&out) {}
    void add(const FrameInput& f);
    /// Writes a pending run; call before reading the bytes.
    void flush();
    void reset(std::vector<std::uint8_t>& out) {
        m_out = &out;
        m_previous = {};
        m_repeats = 0;
    }

private:
    std::vector<std::uint8_t>* m_out;
    FrameInput m_previous{};
    std::uint32_t m_repeats = 0;
};

void appendCheckpoint(const Checkpoint& c, std::uint32_t previousFrame, std::vector<std::uint8_t>& out);

/// Everything a replay holds, unpacked.
struct ReplayData {
    FileHeader header;
    std::vector<FrameInput> frames;
    std::vector<std::uint8_t> digestBits; ///< one bit per frame, least significant first
    std::vector<Checkpoint> checkpoints;
};

/// The whole file from its parts (the payload is packed here).
std::vector<std::uint8_t> writeFile(FileHeader header, std::span<const std::uint8_t> inputs,
                                    std::span<const std::uint8_t> digestBits,
                                    std::span<const std::uint8_t> checkpoints);
/// Reads and checks a whole file; nullopt with `kind` and `why` on anything wrong.
std::optional<ReplayData> readFile(std::span<const std::uint8_t> bytes, ReadError& kind, std::string& why);

/// The checksum at the end of a file (CRC-32, as zlib's).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

/// The run id as 32 hex digits.
std::string hexRunId(const std::array<std::uint8_t, 16>& id);
/// 16 bytes from the system's entropy.
std::array<std::uint8_t, 16> newRunId();

} // namespace sk::replay
