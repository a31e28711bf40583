/*
 * Sums the attached sources in fixed-size chunks and passes them to the output. At the end of a
 * running frame its duration becomes a sample count, and each chunk is mixed, scaled, clamped and
 * written. A paused frame takes the same path with zeros and leaves the sources alone. Sources are
 * held as raw pointers, so they must remove themselves before they are freed.
 */
#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioSource.h"
#include "platform/scene/Runtime.h"

#include <algorithm>
#include <cmath>

namespace sk {

AudioMixer::AudioMixer(Runtime& rt, std::unique_ptr<AudioOutput> out)
    : m_rt(rt), m_out(out ? std::move(out) : std::make_unique<NullOutput>()) {
    m_sources.reserve(64);
}

AudioMixer::~AudioMixer() {
    // A source may outlive the mixer: clearing its pointer keeps its later detach from calling
    // into a destroyed object.
    for (AudioSource* s : m_sources) {
        s->m_mixer = nullptr;
    }
}

void AudioMixer::add(AudioSource* s) {
    if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end()) {
        m_sources.push_back(s);
    }
}

void AudioMixer::remove(AudioSource* s) {
    std::erase(m_sources, s);
}

size_t AudioMixer::framesForDuration(float seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    double exact = static_cast<double>(seconds) * kSampleRate;
    const double whole = std::nearbyint(exact);
    if (std::fabs(exact - whole) < 1e-3) {
        exact = whole;
    }
    // At 0.0101 s a frame is 484.8 samples: the first call returns 484 and carries 0.8, the second
    // reaches 485.6 and returns 485.
    m_carry += exact;
    const double n = std::floor(m_carry);
    m_carry -= n;
    return static_cast<size_t>(n);
}

void AudioMixer::mix(float* out, size_t frames) {
    const float master = std::isfinite(masterVolume) ? std::clamp(masterVolume, 0.f, 1.f) : 0.f;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kChunk, frames - done);
        float* o = out + 2 * done;
        std::fill(o, o + 2 * n, 0.f);
        for (AudioSource* s : m_sources) {
            s->mixInto(o, m_scratch.data(), n);
        }
        for (size_t i = 0; i < 2 * n; ++i) {
            // Clamped only after the sources are summed and scaled, so a low master volume can
            // bring a loud sum back into range undistorted.
            o[i] = std::clamp(o[i] * master, -1.f, 1.f);
        }
        done += n;
    }
}

void AudioMixer::emit(size_t frames, bool silent) {
    while (frames > 0) {
        const size_t n = std::min(kChunk, frames);
        if (silent) {
            std::fill(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(2 * n), 0.f);
        } else {
            mix(m_buffer.data(), n);
        }
        m_framesWritten += n;
        frames -= n;
        m_out->write(m_buffer.data(), n);
    }
}

void AudioMixer::onStage(FrameStage stage) {
    if (stage != FrameStage::EndOfFrame) {
        return;
    }
    if (m_outPaused) {
        m_outPaused = false;
        m_out->setPaused(false);
    }
    emit(framesForDuration(m_rt.time().unscaledDeltaTime), false);
}

void AudioMixer::onPausedFrame() {
    if (!m_outPaused) {
        m_outPaused = true;
        m_out->setPaused(true);
    }
    emit(framesForDuration(m_rt.time().unscaledDeltaTime), true);
}

} // namespace sk
