#pragma once
// The browser's sound through Web Audio. Browsers only start sound from a user gesture, so the audio
// context is made and resumed on the first tap, click or key press; until then the mixer's frames are
// discarded. Frames are gathered into chunks of kChunkFrames and each chunk is scheduled as one buffer
// right after the previous one, about 60 ms ahead of the playback clock. A chunk that would land more
// than 250 ms ahead is dropped and a late one restarts the schedule, so latency stays bounded when the
// loop stalls (a hidden tab) or runs ahead. Main thread only; no worklet, no thread.

#include "platform/audio/AudioOutput.h"

#include <cstdint>
#include <vector>

namespace sk {

class WebAudioOutput : public AudioOutput {
public:
    static constexpr size_t kChunkFrames = 1024;

    WebAudioOutput();
    ~WebAudioOutput() override;
    WebAudioOutput(const WebAudioOutput&) = delete;
    WebAudioOutput& operator=(const WebAudioOutput&) = delete;

    void write(const float* interleavedStereo, size_t frames) override;
    /// Pausing stops what is scheduled, so the sound stops at once.
    void setPaused(bool paused) override;

    /// True once the browser let the sound start.
    bool running() const;
    /// Frames handed to the browser, and frames discarded (before the first gesture, or to bound latency).
    uint64_t framesPlayed() const { return m_played; }
    uint64_t framesDiscarded() const { return m_discarded; }

private:
    void flush();

    std::vector<float> m_left;
    std::vector<float> m_right;
    uint64_t m_played = 0;
    uint64_t m_discarded = 0;
};

} // namespace sk
