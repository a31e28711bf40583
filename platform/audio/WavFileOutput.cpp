/*
 * Records float frames as a 16-bit stereo PCM WAV file. The constructor writes a 44-byte header
 * with a length of zero, write appends converted samples and counts them, and finish goes back to
 * overwrite the header with the final length. Both close and the destructor go through finish, but
 * only close reports its failure.
 */
#include "platform/audio/WavFileOutput.h"

#include "platform/core/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace sk {

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerFrame = kChannels * 2;
// The RIFF size field is 32 bits: a recording stops growing before it would overflow.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / kBytesPerFrame;

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
    // WAV stores the lowest byte first, whatever the host's order: 48000, or 0xBB80, becomes 80 BB
    // 00 00.
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

std::array<uint8_t, 44> header(uint64_t frames) {
    const auto dataBytes = static_cast<uint32_t>(frames * kBytesPerFrame);
    std::array<uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 bytes of header, plus the samples.
    putU32(h.data() + 4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putU32(h.data() + 16, 16);
    putU16(h.data() + 20, 1); // PCM
    putU16(h.data() + 22, kChannels);
    putU32(h.data() + 24, kRate);
    putU32(h.data() + 28, kRate * kBytesPerFrame);
    putU16(h.data() + 32, kBytesPerFrame);
    putU16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    putU32(h.data() + 40, dataBytes);
    return h;
}

} // namespace

WavFileOutput::WavFileOutput(std::string path) : m_path(std::move(path)) {
    m_file = std::fopen(m_path.c_str(), "wb");
    if (!m_file) {
        throw IoError("cannot create WAV file '" + m_path + "': " + std::strerror(errno));
    }
    const auto h = header(0);
    if (std::fwrite(h.data(), 1, h.size(), m_file) != h.size()) {
        // The destructor does not run when a constructor throws, so the file has to be closed
        // here.
        std::fclose(m_file);
        m_file = nullptr;
        throw IoError("cannot write WAV file '" + m_path + "'");
    }
}

WavFileOutput::~WavFileOutput() {
    finish();
}

void WavFileOutput::write(const float* interleavedStereo, size_t frames) {
    if (!m_file || m_failed) {
        return;
    }
    // Frames past the limit are dropped without an error; m_frames never exceeds kMaxFrames, so
    // the subtraction cannot wrap.
    frames = static_cast<size_t>(std::min<uint64_t>(frames, kMaxFrames - m_frames));
    std::array<uint8_t, 4096> buf;
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(frames - done, buf.size() / kBytesPerFrame);
        for (size_t i = 0; i < n * kChannels; ++i) {
            const float v = std::clamp(interleavedStereo[done * kChannels + i], -1.f, 1.f);
            // Full scale maps evenly: 1 becomes 32767 and -1 becomes -32767.
            const auto q = static_cast<int16_t>(std::nearbyint(v * 32767.f));
            putU16(buf.data() + 2 * i, static_cast<uint16_t>(q));
        }
        if (std::fwrite(buf.data(), kBytesPerFrame, n, m_file) != n) {
            m_failed = true;
            throw IoError("cannot write WAV file '" + m_path + "': " + std::strerror(errno));
        }
        done += n;
        // Counted only once the whole block is written, so the final header does not include a
        // block that failed.
        m_frames += n;
    }
}

bool WavFileOutput::finish() {
    if (!m_file) {
        return true;
    }
    const auto h = header(m_frames);
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), m_file) == h.size();
    // fclose stands before ok so that it runs even when the header failed. It also flushes, so a
    // write error may show only here.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

void WavFileOutput::close() {
    if (!finish()) {
        throw IoError("cannot finish WAV file '" + m_path + "'");
    }
}

} // namespace sk
