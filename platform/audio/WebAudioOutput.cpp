/*
 * Moves sound from C++ to the browser in two stages. write() splits interleaved frames into a left
 * and a right vector, and flush() hands each full chunk to JavaScript, which copies it into an
 * audio buffer and queues it to start where the previous one ends. The playback state is one
 * object on Module, made by the first constructor call and used by all instances. The value the
 * push returns decides whether a chunk counts as played or discarded.
 */
#include "platform/audio/WebAudioOutput.h"

#include "platform/audio/AudioMixer.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, skAudioInit, (int sampleRate), {
    if (Module.skAudio) {
        // A second instance reuses the existing state, so the gesture listeners are not registered
        // twice.
        return;
    }
    const audio = Module.skAudio = {ctx : null, next : 0, sources : [], rate : sampleRate};
    const unlock = function() {
        try {
            if (!audio.ctx) {
                const Context = window.AudioContext || window.webkitAudioContext;
                if (!Context) {
                    return;
                }
                try {
                    audio.ctx = new Context({sampleRate : sampleRate, latencyHint : "interactive"});
                } catch (e) {
                    audio.ctx = new Context(); // a browser that cannot run at 48 kHz resamples the buffers
                }
            }
            // The listeners stay registered, so a later gesture also resumes a context that was
            // suspended after it had started.
            if (audio.ctx.state !== "running") {
                audio.ctx.resume();
            }
        } catch (e) {
            err("sound: the browser refused to start Web Audio: " + e);
        }
    };
    ["pointerdown", "touchend", "mousedown", "keydown", "click"].forEach(function(name) {
        window.addEventListener(name, unlock, {capture : true, passive : true});
    });
});

EM_JS(int, skAudioRunning, (void), {
    const audio = Module.skAudio;
    return audio && audio.ctx && audio.ctx.state === "running" ? 1 : 0;
});

// 1: scheduled; 0: discarded.
EM_JS(int, skAudioPush, (const float* left, const float* right, int frames), {
    const audio = Module.skAudio;
    if (!audio || !audio.ctx || audio.ctx.state !== "running") {
        return 0;
    }
    const ctx = audio.ctx;
    const now = ctx.currentTime;
    if (audio.next < now + 0.01) {
        // The first chunk, or one after the queue ran dry: with now = 10.0 and next = 10.005 the
        // start moves to 10.06, which leaves time for the following chunks to arrive.
        audio.next = now + 0.06;
    } else if (audio.next > now + 0.25) {
        // The schedule is left as it is, so chunks are taken again once the clock catches up: a
        // next of 10.3 is refused at now = 10.0 and accepted from about 10.05.
        return 0;
    }
    const buffer = ctx.createBuffer(2, frames, audio.rate);
    buffer.getChannelData(0).set(HEAPF32.subarray(left >> 2, (left >> 2) + frames));
    buffer.getChannelData(1).set(HEAPF32.subarray(right >> 2, (right >> 2) + frames));
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.start(audio.next);
    audio.next += frames / audio.rate;
    audio.sources.push(source);
    source.onended = function() {
        // The list is looked up when the source ends, so after a stop has replaced it the index is
        // -1 and nothing is removed.
        const i = audio.sources.indexOf(source);
        if (i >= 0) {
            audio.sources.splice(i, 1);
        }
    };
    return 1;
});

// With next back at 0, the following push starts afresh from the clock instead of waiting behind
// the sources stopped here.
EM_JS(void, skAudioStopScheduled, (void), {
    const audio = Module.skAudio;
    if (!audio) {
        return;
    }
    audio.sources.forEach(function(s) {
        // One source that throws must not keep the rest from being stopped.
        try { s.stop(); } catch (e) {}
    });
    audio.sources = [];
    audio.next = 0;
});
// clang-format on

namespace sk {

WebAudioOutput::WebAudioOutput() {
    m_left.reserve(kChunkFrames);
    m_right.reserve(kChunkFrames);
    skAudioInit(AudioMixer::kSampleRate);
}

WebAudioOutput::~WebAudioOutput() {
    skAudioStopScheduled();
}

bool WebAudioOutput::running() const {
    return skAudioRunning() != 0;
}

void WebAudioOutput::write(const float* interleavedStereo, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        m_left.push_back(interleavedStereo[2 * i]);
        m_right.push_back(interleavedStereo[2 * i + 1]);
        // Both vectors grow together, so one size check serves for both. From empty, a write of
        // 1500 frames flushes 1024 and leaves 476 for the next call.
        if (m_left.size() == kChunkFrames) {
            flush();
        }
    }
}

void WebAudioOutput::flush() {
    const auto n = m_left.size();
    if (n == 0) {
        return;
    }
    if (skAudioPush(m_left.data(), m_right.data(), static_cast<int>(n))) {
        m_played += n;
    } else {
        m_discarded += n;
    }
    m_left.clear();
    m_right.clear();
}

void WebAudioOutput::setPaused(bool paused) {
    if (paused) {
        // Frames not yet pushed are dropped without being counted, so they cannot sound after the
        // pause. Resuming needs no step of its own.
        m_left.clear();
        m_right.clear();
        skAudioStopScheduled();
    }
}

} // namespace sk
