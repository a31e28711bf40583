// sound_bank_demo [output-dir] [seed]
// Writes each generated sound to <output-dir>/<name>.wav (16-bit stereo, 48 kHz) and the two loops
// repeated as <name>_repeated.wav to listen for the seam, then prints length, peak, RMS and the step
// across each loop's seam.

#include "platform/audio/WavFileOutput.h"
#include "scenes/assets/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A mono sample is copied to both sides, so the output has one layout whatever the clip's channel
// count.
void writeClip(const sk::AudioClip& clip, const std::string& path, int repeats) {
    const auto s = clip.samples();
    std::vector<float> stereo(2 * clip.frames());
    for (size_t i = 0; i < clip.frames(); ++i) {
        stereo[2 * i] = clip.channels() == 2 ? s[2 * i] : s[i];
        stereo[2 * i + 1] = clip.channels() == 2 ? s[2 * i + 1] : s[i];
    }
    sk::WavFileOutput out(path);
    // Passes follow one another with nothing between them, so a step at the seam is heard as it
    // would be in a loop.
    for (int r = 0; r < repeats; ++r) {
        out.write(stereo.data(), clip.frames());
    }
    out.close();
}

// Level relative to 1.0: 0.5 gives -6.0. Zero has no logarithm and is shown as -999.
double db(double v) {
    return v > 0 ? 20 * std::log10(v) : -999;
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "sound_bank";
    // strtoul returns 0 for text that is not a number, and 0 is then used as the seed.
    const auto seed = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    try {
        std::filesystem::create_directories(dir);
        const sk::SoundBank bank = sk::SoundBank::generate(seed);
        struct Entry {
            // Refers to the pointer inside `bank`, so the bank must outlive the table.
            const std::shared_ptr<sk::AudioClip>& clip;
            bool loop;
        };
        const Entry entries[] = {{bank.click, false},     {bank.fuelUp, false}, {bank.carHit, false},
                                 {bank.startRace, false}, {bank.music, true},   {bank.counting, true}};
        std::printf("%-10s %8s %9s %9s %10s\n", "sound", "seconds", "peak dB", "rms dB", "seam step");
        for (const Entry& e : entries) {
            const sk::AudioClip& c = *e.clip;
            writeClip(c, dir + "/" + c.name() + ".wav", 1);
            const auto s = c.samples();
            double sum = 0;
            for (float v : s) {
                sum += static_cast<double>(v) * v;
            }
            const double rms = std::sqrt(sum / static_cast<double>(s.size()));
            std::string seam = "-";
            if (e.loop) {
                // The 0.5 s loop is played 8 times, 4 s in all; the 15 s one twice.
                writeClip(c, dir + "/" + c.name() + "_repeated.wav", c.length() < 2 ? 8 : 2);
                const size_t ch = static_cast<size_t>(c.channels());
                float step = 0;
                for (size_t k = 0; k < ch; ++k) {
                    // Compares the first frame with the last, channel by channel: in stereo s[0]
                    // with s[size - 2] and s[1] with s[size - 1]. Some difference is normal, as
                    // neighbouring samples of a moving wave differ.
                    step = std::max(step, std::fabs(s[k] - s[s.size() - ch + k]));
                }
                seam = std::to_string(step);
            }
            std::printf("%-10s %8.3f %9.1f %9.1f %10s\n", c.name().c_str(), c.length(), db(c.peak()), db(rms),
                        seam.c_str());
        }
        std::printf("written to %s\n", dir.c_str());
    } catch (const std::exception& e) {
        // A folder that cannot be created throws, for example, and ends here with exit code 1.
        std::fprintf(stderr, "sound_bank_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
