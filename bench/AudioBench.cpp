// Audio costs: one frame's mix with the game's usual load (music, the counting loop, effects on two
// sources) and the start-up synthesis of the sound bank.

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Runtime.h"
#include "scenes/assets/SoundBank.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_MixOneFrame(benchmark::State& state) {
    sk::RuntimeOptions options;
    options.echoLog = false;
    sk::Runtime rt(options);
    auto& mixer = rt.addSystem<sk::AudioMixer>(rt, std::make_unique<sk::NullOutput>());
    // Synthesis runs once, ahead of the timed loop, so its cost stays out of the mix figure.
    const sk::SoundBank bank = sk::SoundBank::generate();
    auto addSource = [&](const char* name, std::shared_ptr<sk::AudioClip> clip,
                         float volume) -> sk::AudioSource& {
        return rt.createObject(name).addComponent<sk::AudioSource>([&](sk::AudioSource& s) {
            s.clip = std::move(clip);
            s.loop = true;
            s.volume = volume;
            // A source given no clip has nothing to start by itself; sfx0 and sfx1 sound only
            // through PlayOneShot.
            s.playOnAwake = s.clip != nullptr;
        });
    };
    addSource("bgSound", bank.music, 1);
    addSource("scoreCount", bank.counting, 1);
    sk::AudioSource& a = addSource("sfx0", nullptr, 1);
    sk::AudioSource& b = addSource("sfx1", nullptr, 1);
    // Two floats for each of the 800 frames mixed per call, 1600 in all; the size and the count
    // passed to mix() must change together.
    std::vector<float> buffer(2 * 800);
    int frame = 0;
    for (auto _ : state) {
        // True on iterations 0, 20, 40 and so on; the triggers are timed along with the mix, and
        // sfx1 gets two effects at once.
        if (frame++ % 20 == 0) {
            a.PlayOneShot(bank.carHit);
            b.PlayOneShot(bank.fuelUp);
            b.PlayOneShot(bank.click);
        }
        mixer.mix(buffer.data(), 800);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts sample frames, not calls: 1000 iterations report 800000 items.
    state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_MixOneFrame);

void BM_GenerateSoundBank(benchmark::State& state) {
    for (auto _ : state) {
        // The temporary bank is destroyed within the iteration, so its release is timed too.
        benchmark::DoNotOptimize(sk::SoundBank::generate());
    }
}
BENCHMARK(BM_GenerateSoundBank)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
