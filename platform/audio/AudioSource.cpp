/*
 * Plays a source's main clip and one-shots as voices, each a 32.32 position that moves through its
 * clip by a fixed step. A new voice first passes canPlay, which attaches to the mixer if there is
 * one and brings time up to date. With a mixer, mixInto renders and advances the voices; without
 * one, isPlaying and playbackTime look ahead from the clock and catchUp applies it. m_mixer
 * decides which of the two drives the voices, so time is not counted twice.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioMixer.h"
#include "platform/core/DeviceLog.h"
#include "platform/scene/Runtime.h"
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace sk {

namespace {
constexpr int kRampFrames = AudioMixer::kSampleRate / 200; // 5 ms: long enough to avoid a click
constexpr uint64_t kOne = uint64_t{1} << 32;
constexpr uint64_t kMaxAdvance = uint64_t{1} << 30; // keeps frames * step inside 64 bits

bool aliveAfter(const std::shared_ptr<AudioClip>& clip, uint64_t position, uint64_t step, bool looping,
                uint64_t frames) {
    const uint64_t end = static_cast<uint64_t>(clip->frames()) << 32;
    return looping || position + std::min(frames, kMaxAdvance) * step < end;
}
} // namespace

AudioSource::AudioSource() {
    m_oneShots.reserve(8);
}

// The copy takes the settings but not the play state: it starts with no voices and no mixer.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other), clip(other.clip), loop(other.loop), volume(other.volume),
      playOnAwake(other.playOnAwake) {
    m_oneShots.reserve(8);
}

AudioSource::~AudioSource() {
    detachMixer();
}

// Play state -----------------------------------------------------------------------------------------

void AudioSource::startVoice(Voice& v, std::shared_ptr<AudioClip> c) {
    // The clip's rate over the mixer's: 48000 Hz gives exactly one clip frame per output frame,
    // 24000 Hz gives 1 << 31, half a frame. An empty clip stays inactive, so the modulo by clip
    // length elsewhere never divides by zero.
    v.step = (static_cast<uint64_t>(c->sampleRate()) << 32) / AudioMixer::kSampleRate;
    v.position = 0;
    v.active = c->frames() > 0;
    v.clip = std::move(c);
}

bool AudioSource::canPlay(const char* what) {
    if (!isActiveAndEnabled()) {
        log().write("AudioSource on '" + object().name() + "': " + what +
                    " ignored, the source is disabled or its object inactive");
        return false;
    }
    // Pending clock time must reach the voices already playing before the caller starts a new one,
    // or the new voice would skip ahead by that time.
    attachMixer();
    catchUp();
    if (!anyActive()) {
        // A source that was silent starts at its volume: the clip's own attack shapes the onset.
        m_gain = m_rampTarget = targetGain();
        m_rampLeft = 0;
    }
    return true;
}

float AudioSource::targetGain() const {
    // NaN would pass through clamp and never compare equal to the ramp target, so a non-finite
    // volume counts as silence.
    return std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 0.f;
}

void AudioSource::Play() {
    if (!clip) {
        log().write("AudioSource on '" + object().name() + "': Play without a clip");
        return;
    }
    if (canPlay("Play")) {
        startVoice(m_main, clip);
    }
}

void AudioSource::Stop() {
    m_main.active = false;
    m_main.clip.reset();
    m_oneShots.clear();
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot) {
    if (!oneShot) {
        log().write("AudioSource on '" + object().name() + "': PlayOneShot without a clip");
        return;
    }
    if (!canPlay("PlayOneShot")) {
        return;
    }
    Voice v;
    startVoice(v, std::move(oneShot));
    if (v.active) {
        m_oneShots.push_back(std::move(v));
    }
}

bool AudioSource::isPlaying() const {
    const uint64_t pending = pendingClockFrames();
    if (m_main.active && aliveAfter(m_main.clip, m_main.position, m_main.step, loop, pending)) {
        return true;
    }
    return std::any_of(m_oneShots.begin(), m_oneShots.end(), [&](const Voice& v) {
        return v.active && aliveAfter(v.clip, v.position, v.step, false, pending);
    });
}

float AudioSource::playbackTime() const {
    if (!m_main.active) {
        return 0;
    }
    const uint64_t end = static_cast<uint64_t>(m_main.clip->frames()) << 32;
    uint64_t pos = m_main.position + std::min(pendingClockFrames(), kMaxAdvance) * m_main.step;
    if (pos >= end) {
        if (!loop) {
            return 0;
        }
        pos %= end;
    }
    return static_cast<float>(static_cast<double>(pos) / static_cast<double>(kOne) /
                              m_main.clip->sampleRate());
}

bool AudioSource::anyActive() const {
    return m_main.active || !m_oneShots.empty();
}

// Lifecycle ------------------------------------------------------------------------------------------

void AudioSource::onEnable() {
    attachMixer();
    if (playOnAwake && clip) {
        Play();
    }
}

void AudioSource::onDisable() {
    // Stopping comes first: a voice left active after detaching would go on with the game clock.
    Stop();
    detachMixer();
}

void AudioSource::onDestroy() {
    Stop();
    detachMixer();
}

void AudioSource::attachMixer() {
    if (m_mixer) {
        return;
    }
    if (AudioMixer* mixer = runtime().findSystem<AudioMixer>()) {
        catchUp(); // what the clock played so far, before the mixer takes over
        mixer->add(this);
        m_mixer = mixer;
    }
}

void AudioSource::detachMixer() {
    if (m_mixer) {
        m_mixer->remove(this);
        m_mixer = nullptr;
    }
}

// Advancing without a mixer --------------------------------------------------------------------------

uint64_t AudioSource::pendingClockFrames() const {
    if (m_mixer || !anyActive()) {
        return 0;
    }
    // Counted from a fixed base, less what was applied, so rounding does not add up: at 0.01 s 480
    // frames are due, at 0.025 s 1200 - 480 = 720. A clock behind the base gives 0.
    const double elapsed = runtime().time().time - m_clockBase;
    const auto target =
        static_cast<uint64_t>(std::max(0.0, std::nearbyint(elapsed * AudioMixer::kSampleRate)));
    return target > m_clockFrames ? target - m_clockFrames : 0;
}

void AudioSource::catchUp() {
    if (m_mixer) {
        return;
    }
    if (!anyActive()) {
        // With nothing playing the count restarts from now, so silent time is not charged to the
        // next voice.
        m_clockBase = runtime().time().time;
        m_clockFrames = 0;
        return;
    }
    const uint64_t pending = pendingClockFrames();
    advance(pending);
    m_clockFrames += pending;
}

// Mixing ---------------------------------------------------------------------------------------------

bool AudioSource::advanceVoice(Voice& v, bool looping, uint64_t frames) {
    if (!v.active) {
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(v.clip->frames()) << 32;
    uint64_t pos = v.position + std::min(frames, kMaxAdvance) * v.step;
    if (pos >= end) {
        if (!looping) {
            v.active = false;
            v.clip.reset();
            return false;
        }
        // One modulo covers several loops at once: in a 100-frame clip at a step of one, position
        // 90 plus 230 frames is 320, which wraps to 20.
        pos %= end;
    }
    v.position = pos;
    return true;
}

void AudioSource::renderVoice(Voice& v, bool looping, float* dst, size_t frames) {
    if (!v.active) {
        return;
    }
    const AudioClip& c = *v.clip;
    const float* s = c.samples().data();
    const size_t n = c.frames();
    const uint64_t end = static_cast<uint64_t>(n) << 32;
    const bool stereo = c.channels() == 2;
    uint64_t pos = v.position;
    const size_t startIdx = static_cast<size_t>(pos >> 32);
    for (size_t i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!looping) {
                break;
            }
            pos %= end;
        }
        const size_t idx = static_cast<size_t>(pos >> 32);
        // The low 32 bits are the fraction between two frames. At position 3.5, with 0.2 in frame
        // 3 and 0.6 in frame 4, the result is 0.4. A 48 kHz clip always has a fraction of zero, so
        // its samples pass unchanged.
        const uint32_t frac = static_cast<uint32_t>(pos);
        float l, r;
        if (stereo) {
            l = s[2 * idx];
            r = s[2 * idx + 1];
        } else {
            l = r = s[idx];
        }
        if (frac != 0) {
            // Linear interpolation towards the next frame: the loop's start, or silence after the end.
            const size_t next = idx + 1 < n ? idx + 1 : 0;
            const bool hasNext = idx + 1 < n || looping;
            const float t = static_cast<float>(frac) * (1.f / 4294967296.f);
            const float nl = hasNext ? (stereo ? s[2 * next] : s[next]) : 0.f;
            const float nr = hasNext ? (stereo ? s[2 * next + 1] : s[next]) : 0.f;
            l += (nl - l) * t;
            r += (nr - r) * t;
        }
        dst[2 * i] += l;
        dst[2 * i + 1] += r;
        pos += v.step;
    }
    // What was played is given back (for a clip mapped from a file); a wrap gives back the loop's tail.
    const size_t channels = stereo ? 2 : 1;
    // From frame 90 of a looping 100-frame clip, 30 frames at a step of one end at 20, so 90 to
    // 100 and 0 to 20 are released. This must come before the reset below, which may free the clip
    // that c refers to.
    const size_t endIdx = pos >= end ? n : static_cast<size_t>(pos >> 32);
    if (endIdx > startIdx) {
        c.releasePlayed(startIdx * channels, endIdx * channels);
    } else if (endIdx < startIdx) {
        c.releasePlayed(startIdx * channels, n * channels);
        c.releasePlayed(0, endIdx * channels);
    }
    if (pos >= end) {
        if (looping) {
            pos %= end;
        } else {
            v.active = false;
            v.clip.reset();
            return;
        }
    }
    v.position = pos;
}

void AudioSource::advance(uint64_t frames) {
    advanceVoice(m_main, loop, frames);
    for (Voice& v : m_oneShots) {
        advanceVoice(v, false, frames);
    }
    // Ended one-shots leave the list at once, as anyActive takes a non-empty list to mean that
    // something sounds.
    std::erase_if(m_oneShots, [](const Voice& v) { return !v.active; });
}

void AudioSource::mixInto(float* out, float* scratch, size_t frames) {
    const float target = targetGain();
    if (!anyActive()) {
        // Nothing sounds, so the volume can change without a ramp.
        m_gain = m_rampTarget = target;
        m_rampLeft = 0;
        return;
    }
    if (target != m_rampTarget) {
        m_rampTarget = target;
        m_rampLeft = kRampFrames;
        // From 1 to 0.5 the gain falls by about 0.0021 a frame over 240 frames. A change during a
        // ramp starts a new one from the gain reached so far, so there is no jump.
        m_rampStep = (target - m_gain) / static_cast<float>(kRampFrames);
    }
    if (m_gain == 0 && m_rampLeft == 0) {
        advance(frames); // silent: keep time without rendering
        return;
    }
    // The voices are summed apart from the output, since this source's gain must not touch what
    // other sources already added there.
    std::fill(scratch, scratch + 2 * frames, 0.f);
    renderVoice(m_main, loop, scratch, frames);
    for (Voice& v : m_oneShots) {
        renderVoice(v, false, scratch, frames);
    }
    std::erase_if(m_oneShots, [](const Voice& v) { return !v.active; });
    for (size_t i = 0; i < frames; ++i) {
        if (m_rampLeft > 0) {
            // The last step assigns the target itself: rounding could otherwise leave a faded-out
            // source just off zero, and the silent path above would not be taken.
            m_gain = --m_rampLeft == 0 ? m_rampTarget : m_gain + m_rampStep;
        }
        out[2 * i] += scratch[2 * i] * m_gain;
        out[2 * i + 1] += scratch[2 * i + 1] * m_gain;
    }
}

} // namespace sk
