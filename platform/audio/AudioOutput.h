#pragma once
// Where the mixer's samples go: interleaved stereo float frames at 48 kHz, written once per frame from
// the main thread. Outputs do not run threads of their own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sk {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Takes `frames` stereo frames (2 * frames floats, left then right).
    virtual void write(const float* interleavedStereo, size_t frames) = 0;
    /// Told when the runtime pauses (a full-screen ad is up) and resumes; silence keeps being written.
    virtual void setPaused(bool /*paused*/) {}
};

/// Discards everything, counting the frames (headless runs, tests).
class NullOutput : public AudioOutput {
public:
    void write(const float* /*interleavedStereo*/, size_t frames) override { m_frames += frames; }
    uint64_t framesWritten() const { return m_frames; }

private:
    uint64_t m_frames = 0;
};

/// Keeps every sample written, for tests and for hashing a headless run's sound.
class MemoryOutput : public AudioOutput {
public:
    void write(const float* interleavedStereo, size_t frames) override {
        m_samples.insert(m_samples.end(), interleavedStereo, interleavedStereo + 2 * frames);
    }
    void setPaused(bool paused) override { m_pauses += paused ? 1 : 0; }
    /// Makes room for this many frames in all, so writing them does not allocate.
    void reserve(size_t frames) { m_samples.reserve(2 * frames); }
    const std::vector<float>& samples() const { return m_samples; }
    size_t framesWritten() const { return m_samples.size() / 2; }
    /// How many times the output was told to pause.
    int pauseCount() const { return m_pauses; }
    void clear() { m_samples.clear(); }

private:
    std::vector<float> m_samples;
    int m_pauses = 0;
};

} // namespace sk
