// The replay file reader: any bytes are a replay or a refusal with its reason; nothing crashes, hangs or
// allocates without bound. Most random inputs stop at the checksum, so each input is read a second time
// with its checksum made right, which takes the reader through the header's checks, the unpacking and
// the payload's parts. What reads as a replay is written again and must read back the same.

#include "replay/ReplayFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sk::replay;

namespace {

void readAndCheck(const std::vector<std::uint8_t>& bytes) {
    ReadError kind{};
    std::string why;
    const auto d = readFile(bytes, kind, why);
    if (!d) {
        if (why.empty()) {
            std::abort(); // a refusal always says why
        }
        return;
    }
    if (d->frames.size() != d->header.frames || d->digestBits.size() != (d->header.frames + 7) / 8) {
        std::abort();
    }
    std::vector<std::uint8_t> inputs, checkpoints;
    InputEncoder enc(inputs);
    for (const FrameInput& f : d->frames) {
        enc.add(f);
    }
    enc.flush();
    std::uint64_t n = d->checkpoints.size();
    while (n >= 0x80) {
        checkpoints.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    checkpoints.push_back(static_cast<std::uint8_t>(n));
    std::uint32_t previous = 0;
    for (const Checkpoint& c : d->checkpoints) {
        if (c.frame >= d->header.frames) {
            std::abort();
        }
        appendCheckpoint(c, previous, checkpoints);
        previous = c.frame;
    }
    const auto again = readFile(writeFile(d->header, inputs, d->digestBits, checkpoints), kind, why);
    if (!again || again->frames != d->frames || again->checkpoints != d->checkpoints) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    readAndCheck(bytes);
    if (bytes.size() >= 4) {
        const std::uint32_t c = crc32(std::span<const std::uint8_t>(bytes).first(bytes.size() - 4));
        for (int i = 0; i < 4; ++i) {
            bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
        }
        readAndCheck(bytes);
    }
    return 0;
}
