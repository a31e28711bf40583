#pragma once
// Records the mixer's output to a 16-bit stereo 48 kHz WAV file. The header's sizes are patched when
// the file is closed (close() or destruction), so a file is complete only then.

#include "platform/audio/AudioOutput.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace sk {

class WavFileOutput : public AudioOutput {
public:
    /// Creates (or truncates) the file; IoError when it cannot be opened.
    explicit WavFileOutput(std::string path);
    ~WavFileOutput() override;
    WavFileOutput(const WavFileOutput&) = delete;
    WavFileOutput& operator=(const WavFileOutput&) = delete;

    /// Samples are clamped to [-1, 1] and rounded to 16 bits. A failed write raises IoError once; later
    /// writes are dropped.
    void write(const float* interleavedStereo, size_t frames) override;
    /// Patches the header and closes the file; IoError when that fails. Further writes are dropped.
    void close();

    const std::string& path() const { return m_path; }
    uint64_t framesWritten() const { return m_frames; }

private:
    bool finish();

    std::string m_path;
    std::FILE* m_file = nullptr;
    uint64_t m_frames = 0;
    bool m_failed = false;
};

} // namespace sk
