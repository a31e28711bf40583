#pragma once
// A sound held in memory: interleaved float PCM, mono or stereo, at its own sample rate (the game's
// sounds are 48 kHz, the mixer's rate; other rates are resampled while mixing). Clips are immutable
// (but for the one fill of a clip made silent until its samples arrive) and shared between sources
// through std::shared_ptr.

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
    /// Wraps samples that lie in a read-only mapping of a file never changed in place, which `keep` holds
    /// for the life of the clip; nothing is copied. Pages already played can be given back to the system
    /// (releasePlayed); they are read again from the file when played again. The same checks as
    /// fromSamples.
    static std::shared_ptr<AudioClip> fromMappedSamples(std::string name, std::shared_ptr<const void> keep,
                                                        std::span<const float> samples, int channels,
                                                        int sampleRate = 48000);
    /// A clip of `frames` frames of silence that is given its samples later, once, by fill(): a sound the
    /// browser is still decoding plays as silence of its own length meanwhile, so a source started early
    /// (the menu's music) plays on from where it is once the samples are there. The same checks as
    /// fromSamples.
    static std::shared_ptr<AudioClip> silentUntilFilled(std::string name, size_t frames, int channels,
                                                        int sampleRate = 48000);
    /// Reads a 16-bit PCM or 32-bit float WAV file; a missing or malformed file raises IoError naming the
    /// file and what is wrong with it.
    static std::shared_ptr<AudioClip> loadWav(const std::string& path);

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    /// Duration in seconds.
    float length() const { return static_cast<float>(static_cast<double>(m_frames) / m_sampleRate); }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    const std::string& name() const { return m_name; }
    /// Number of sample frames (one sample per channel each).
    size_t frames() const { return m_frames; }
    /// Interleaved samples, frames() * channels() of them.
    std::span<const float> samples() const { return m_view; }
    /// For a mapped clip: gives back the memory pages of samples [from, to) (interleaved indices), keeping
    /// the page that holds `to`. A long clip played through once then holds only the page being played.
    /// Does nothing for a clip that owns its samples.
    void releasePlayed(size_t from, size_t to) const;
    /// True when the file the samples lie in was cut short under the running game: they play as silence
    /// from then on, and the owner makes the clip again.
    bool mappingDamaged() const;
    /// Largest absolute sample value.
    float peak() const;
    /// Gives a clip made by silentUntilFilled its samples (interleaved, as many as it has); false, with
    /// nothing changed, for any other clip, a second fill or another count. Only on the thread that
    /// mixes (the browser's main thread), since sources read the samples while they play.
    bool fill(std::span<const float> samples);
    /// True for a clip made by silentUntilFilled that has not been filled yet.
    bool awaitingSamples() const { return m_awaiting; }

private:
    AudioClip(std::string name, std::vector<float> samples, std::shared_ptr<const void> keep,
              std::span<const float> view, int channels, int sampleRate);

    std::string m_name;
    std::vector<float> m_samples;       ///< the samples, when the clip owns them
    std::shared_ptr<const void> m_keep; ///< what holds them otherwise
    std::span<const float> m_view;      ///< the samples, wherever they are
    int m_channels;
    int m_sampleRate;
    size_t m_frames;
    bool m_awaiting = false; ///< silent until fill() gives the samples
};

} // namespace sk
