#pragma once
// A sound held in memory: interleaved float PCM, mono or stereo, at its own sample rate (the game's
// sounds are 48 kHz, the mixer's rate; other rates are resampled while mixing). Clips are immutable
// and shared between sources through std::shared_ptr.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sk {

class AudioClip {
public:
    /// Wraps samples (interleaved when stereo). ConfigurationError for channels other than 1 or 2, a
    /// sample rate outside 1..384000, or a sample count that is not a whole number of frames.
    static std::shared_ptr<AudioClip> fromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int sampleRate = 48000);
    /// Reads a 16-bit PCM or 32-bit float WAV file; a missing or malformed file raises IoError naming the
    /// file and what is wrong with it.
    static std::shared_ptr<AudioClip> loadWav(const std::string& path);

    /// Duration in seconds.
    float length() const { return static_cast<float>(static_cast<double>(m_frames) / m_sampleRate); }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    const std::string& name() const { return m_name; }
    /// Number of sample frames (one sample per channel each).
    size_t frames() const { return m_frames; }
    /// Interleaved samples, frames() * channels() of them.
    std::span<const float> samples() const { return m_samples; }
    /// Largest absolute sample value.
    float peak() const;

private:
    AudioClip(std::string name, std::vector<float> samples, int channels, int sampleRate);

    std::string m_name;
    std::vector<float> m_samples;
    int m_channels;
    int m_sampleRate;
    size_t m_frames;
};

} // namespace sk
