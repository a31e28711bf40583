#pragma once
// The engine system that mixes every enabled AudioSource into one stereo 48 kHz stream and hands it to
// an AudioOutput. At the end of each frame it mixes exactly the frame's real (unscaled) duration; the
// fraction of a sample left over is carried to the next frame, so the stream never drifts from the
// clock. While the runtime is paused it writes silence and every source keeps its place.
//
//   rt.addSystem<AudioMixer>(rt, std::make_unique<WavFileOutput>("run.wav"));
//
// Mixing does not allocate: sources keep their voices, the mixer a fixed scratch buffer.

#include "platform/audio/AudioOutput.h"
#include "platform/scene/System.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sk {

class AudioSource;
class Runtime;

class AudioMixer : public System {
public:
    static constexpr int kSampleRate = 48000;

    /// A null output is replaced by a NullOutput.
    AudioMixer(Runtime& rt, std::unique_ptr<AudioOutput> out);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

    /// Mixes `frames` stereo frames into `out` (overwriting it) and advances every source by as much.
    void mix(float* out, size_t frames);
    /// Output frames for a frame of `seconds`, carrying the remainder to the next call. Durations within
    /// 1/1000 of a sample of a whole count are taken as that count, so a fixed 1/60 s step gives 800
    /// frames every time despite float rounding.
    size_t framesForDuration(float seconds);
    /// Frames handed to the output so far, silence included.
    uint64_t framesWritten() const { return m_framesWritten; }
    AudioOutput& output() { return *m_out; }
    size_t sourceCount() const { return m_sources.size(); }

    float masterVolume = 1;

private:
    friend class AudioSource;
    static constexpr size_t kChunk = 1024;

    void add(AudioSource* s);
    void remove(AudioSource* s);
    void emit(size_t frames, bool silent);

    Runtime& m_rt;
    std::unique_ptr<AudioOutput> m_out;
    std::vector<AudioSource*> m_sources;
    std::array<float, 2 * kChunk> m_buffer{};
    std::array<float, 2 * kChunk> m_scratch{};
    double m_carry = 0;
    uint64_t m_framesWritten = 0;
    bool m_outPaused = false;
};

} // namespace sk
