#pragma once
// The desktop sound device through SDL2 (loaded when the device is opened, see SdlLibrary.h). The mixer's
// frames are queued with SDL_QueueAudio from the main thread; SDL's own device thread plays the queue, so
// there is no callback of ours. The queue is kept between about 35 and 125 ms: an empty-running queue is
// topped up with silence, and frames that would push it past the upper bound are dropped, so latency stays
// bounded if the loop stalls or runs ahead of the device. When no device can be opened a line is logged and
// output is discarded.

#include "platform/audio/AudioOutput.h"

#include <cstdint>

namespace sk {

class DeviceLog;
struct SdlLibrary;

class SdlAudioOutput : public AudioOutput {
public:
    /// Opens the default playback device for 48 kHz stereo float; `log` receives the failure line.
    explicit SdlAudioOutput(DeviceLog* log = nullptr);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void write(const float* interleavedStereo, size_t frames) override;
    /// Pausing drops what is queued, so the sound stops at once instead of draining.
    void setPaused(bool paused) override;

    /// False when no device could be opened (output is then discarded).
    bool isOpen() const { return m_device != 0; }
    /// Frames of silence inserted because the queue ran low, and frames dropped because it was full.
    uint64_t framesPadded() const { return m_padded; }
    uint64_t framesDropped() const { return m_dropped; }

private:
    const SdlLibrary* m_sdl = nullptr; ///< null when SDL cannot be loaded
    uint32_t m_device = 0;
    bool m_subsystem = false;
    uint64_t m_padded = 0;
    uint64_t m_dropped = 0;
};

} // namespace sk
