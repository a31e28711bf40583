/*
 * Feeds mixed frames to an SDL playback device and steers the length of its queue on each write.
 * The constructor loads SDL, starts its audio subsystem and opens the device, in that order; a
 * failure at any step leaves m_device at 0, which turns write and setPaused into no-ops. A write
 * first pads a low queue with silence, then queues as much of the frame as fits.
 */
#include "platform/audio/SdlAudioOutput.h"

#include "platform/core/DeviceLog.h"

#include "platform/sdl/SdlLibrary.h"

#include <algorithm>
#include <array>
#include <string>

namespace sk {

namespace {
constexpr int kRate = 48000;
constexpr uint32_t kBytesPerFrame = 2 * sizeof(float);
constexpr uint32_t kLowFrames = kRate * 35 / 1000;  // below this the device is about to run dry
constexpr uint32_t kFillFrames = kRate * 75 / 1000; // a low queue is topped up to this
constexpr uint32_t kHighFrames = kRate * 125 / 1000;

void report(DeviceLog* log, const std::string& line) {
    if (log) {
        log->write(line);
    }
}
} // namespace

SdlAudioOutput::SdlAudioOutput(DeviceLog* log) {
    std::string why;
    m_sdl = sdlLibrary(&why);
    if (!m_sdl) {
        report(log, "sound is off: " + why);
        return;
    }
    if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report(log, std::string("sound is off: SDL audio cannot start: ") + m_sdl->GetError());
        return;
    }
    m_subsystem = true;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = nullptr; // queued from the main thread
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    m_device = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        report(log, std::string("sound is off: no audio device can be opened: ") + m_sdl->GetError());
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
        return;
    }
    // SDL opens a device paused, so nothing plays until this call.
    m_sdl->PauseAudioDevice(m_device, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    // m_device and m_subsystem are set only once SDL is loaded, so m_sdl needs no check of its
    // own. The device is closed before its subsystem goes.
    if (m_device != 0) {
        m_sdl->CloseAudioDevice(m_device);
    }
    if (m_subsystem) {
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioOutput::write(const float* interleavedStereo, size_t frames) {
    if (m_device == 0 || frames == 0) {
        return;
    }
    uint32_t queued = m_sdl->GetQueuedAudioSize(m_device) / kBytesPerFrame;
    if (queued < kLowFrames) {
        static const std::array<float, 2 * 1024> silence{};
        // Silence first, so that with this frame's samples the queue holds the fill level.
        const size_t missing = kFillFrames - queued;
        // With 1000 frames queued and 800 arriving, 2600 are missing and 1800 are padded, in
        // blocks of 1024 and 776; the arriving frames then bring the queue to 3600.
        auto pad = static_cast<uint32_t>(frames >= missing ? 0 : missing - frames);
        m_padded += pad;
        while (pad > 0) {
            const uint32_t n = std::min<uint32_t>(pad, silence.size() / 2);
            m_sdl->QueueAudio(m_device, silence.data(), n * kBytesPerFrame);
            pad -= n;
            queued += n;
        }
    }
    const size_t room = queued < kHighFrames ? kHighFrames - queued : 0;
    // With 5600 queued and 800 arriving there is room for 400: the first 400 are queued, the rest
    // dropped.
    const size_t n = std::min(frames, room);
    m_dropped += frames - n;
    if (n > 0) {
        m_sdl->QueueAudio(m_device, interleavedStereo, static_cast<uint32_t>(n * kBytesPerFrame));
    }
}

void SdlAudioOutput::setPaused(bool paused) {
    if (m_device != 0 && paused) {
        m_sdl->ClearQueuedAudio(m_device);
    }
}

} // namespace sk
