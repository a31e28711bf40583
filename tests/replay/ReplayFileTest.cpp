// The replay file: what is written reads back the same, and every kind of bad file is refused with one
// line, before anything is played.

#include "replay/ReplayFile.h"
#include "replay/Replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace sk;
using namespace sk::replay;

namespace {

// Starts from a copy of the previous frame and redraws each group of fields only now and then, so
// a sequence holds unchanged stretches as well as changes to one or several groups at once. Only
// the paused flag is drawn anew for each frame.
FrameInput randomFrame(std::mt19937& rng, const FrameInput& previous) {
    FrameInput f = previous;
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (pick(3) == 0) {
        // Gives -262144 to 262144 steps of 1/4096, that is -64 to 64 with both ends included. Such
        // values are exact in a float, so the round trip can be compared with equality instead of
        // a tolerance.
        const auto steps = [&] { return static_cast<float>(pick(2 * 262144 + 1) - 262144) / 4096.f; };
        f.input.acceleration = {steps(), steps(), steps()};
    }
    if (pick(4) == 0) {
        f.input.pointerPosition = {static_cast<float>(pick(131073) - 65536), static_cast<float>(pick(2000))};
        f.input.pointerHeld = pick(2);
        f.input.pointerPressed = pick(2);
        f.input.pointerReleased = pick(2);
    }
    if (pick(5) == 0) {
        f.input.keys[static_cast<std::size_t>(pick(static_cast<int>(f.input.keys.size())))] =
            static_cast<std::uint8_t>(pick(8));
    }
    if (pick(6) == 0) {
        f.input.touchCount = static_cast<std::uint8_t>(pick(InputFrame::kMaxTouches + 1));
        // Slots past the count are reset to a default Touch; otherwise a touch copied from the
        // previous frame would linger where the count no longer covers it.
        for (std::size_t i = 0; i < InputFrame::kMaxTouches; ++i) {
            f.input.touches[i] = i < f.input.touchCount
                                     ? Touch{pick(5) - 2,
                                             {static_cast<float>(pick(900)), static_cast<float>(pick(1600))},
                                             static_cast<TouchPhase>(pick(4))}
                                     : Touch{};
        }
    }
    f.paused = pick(10) == 0;
    return f;
}

// The simulation version has to be the running build's, or a test would get WrongVersion before
// reaching the check it is after. The run id is left unset, and the round-trip test relies on
// that.
FileHeader headerFor(std::uint32_t frames) {
    FileHeader h;
    h.simulationVersion = simulationVersion();
    h.generator = {1, 2, 3, 4};
    h.screenW = 450;
    h.screenH = 800;
    h.leadIn = 7;
    h.frames = frames;
    h.score = 123;
    h.fuel = 456;
    h.worldHash = 0x0123456789abcdefULL;
    return h;
}

// Assembles a file from the same pieces a recording has: encoded inputs, one digest bit per frame,
// and a count followed by the checkpoints. The digest bits are a fixed pattern that matches no
// real run, so such files suit tests of reading and refusing, not of a matching replay.
std::vector<std::uint8_t> fileOf(const std::vector<FrameInput>& frames, const std::vector<Checkpoint>& cps,
                                 FileHeader h) {
    std::vector<std::uint8_t> inputs, checkpoints;
    InputEncoder enc(inputs);
    for (const FrameInput& f : frames) {
        enc.add(f);
    }
    // The encoder writes into the vector it was given, so it must be flushed before those bytes go
    // to writeFile.
    enc.flush();
    std::vector<std::uint8_t> bits((frames.size() + 7) / 8, 0xA5);
    if (!frames.empty() && frames.size() % 8) {
        // Clears the bits past the last frame: 90 frames take 12 bytes, 90 % 8 is 2, the mask is 3
        // and 0xA5 becomes 1. With a multiple of 8 the mask would be 0 and wipe eight real bits,
        // hence the condition.
        bits.back() &= static_cast<std::uint8_t>((1u << (frames.size() % 8)) - 1);
    }
    checkpoints.push_back(static_cast<std::uint8_t>(cps.size()));
    // Each checkpoint is appended together with the frame of the one before it, 0 for the first,
    // so the list has to be in frame order.
    std::uint32_t previous = 0;
    for (const Checkpoint& c : cps) {
        appendCheckpoint(c, previous, checkpoints);
        previous = c.frame;
    }
    return writeFile(h, inputs, bits, checkpoints);
}

/// Puts the checksum right after a change, as a forger would.
void reseal(std::vector<std::uint8_t>& b) {
    // The checksum is the last four bytes, low byte first, and covers everything before them.
    // Without this step a changed field would be reported as a checksum error and the check meant
    // for it would not be reached.
    const std::uint32_t c = crc32(std::span(b).first(b.size() - 4));
    for (int i = 0; i < 4; ++i) {
        b[b.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
    }
}

/// Offset of a header field in the file (after the magic).
constexpr std::size_t kVersionAt = 4, kSimulationAt = 8, kScreenAt = 4 + 2 + 2 + 4 + 16 + 16 + 4,
                      kFramesAt = kScreenAt + 4 + 4, kRawSizeAt = kFramesAt + 4 + 8 + 4 + 8 + 12;

// Writes four bytes, low byte first, over what is there; the caller reseals afterwards.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    // A fixed seed, so a failure comes back with the same frames.
    std::mt19937 rng(7);
    std::vector<FrameInput> frames;
    FrameInput f;
    for (int i = 0; i < 5000; ++i) {
        f = randomFrame(rng, f);
        frames.push_back(f);
    }
    // First frame, one in between and the last, with an all-ones 64-bit value, a negative number
    // and trailing lists of none, three and one entries.
    std::vector<Checkpoint> cps = {
        {0, 1, 2, 3, {}}, {59, ~0ULL, -5, 1000, {1, 2, 3}}, {4999, 7, 0, 0, {255}}};
    const std::vector<std::uint8_t> file = fileOf(frames, cps, headerFor(5000));
    ReadError kind{};
    std::string why;
    const auto d = readFile(file, kind, why);
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->frames, frames);
    EXPECT_EQ(d->checkpoints, cps);
    EXPECT_EQ(d->header.leadIn, 7u);
    EXPECT_EQ(d->header.worldHash, 0x0123456789abcdefULL);
    const auto h = readHeader(file, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->score, 123);
    EXPECT_EQ(h->runId, std::string(32, '0'));
}

TEST(ReplayFile, StillFramesCostNothingAndChangesLittle) {
    // Ten minutes of one held tilt, then a tap: a count, not 36000 frames.
    std::vector<FrameInput> frames(36000);
    for (auto& f : frames) {
        f.input.acceleration = {0.25f, -1, 0};
    }
    // The change sits in the very last frame, so the long run has to be closed and a run of a
    // single frame written after it.
    frames.back().input.pointerHeld = true;
    const auto file = fileOf(frames, {}, headerFor(36000));
    EXPECT_LT(file.size(), kHeaderBytes + 4 + 4600u); // the digest bits (4500 bytes) are most of it
}

TEST(ReplayFile, BadFilesAreRefusedWithOneLineBeforeAnythingIsPlayed) {
    std::vector<FrameInput> frames(90);
    frames[10].input.pointerHeld = true;
    const std::vector<std::uint8_t> good = fileOf(frames, {{89, 1, 2, 3, {}}}, headerFor(90));
    using Status = VerifyResult::Status;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        Status status;
        const char* says;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, Status::BadFile, "not a replay file"},
        {"another kind of file",
         [](auto& b) {
             // Only six bytes long, yet the expected message is about the kind of file, not its
             // length: the magic is judged before the size.
             b.assign({'P', 'K', 3, 4, 0, 0});
         },
         Status::BadFile, "not a replay"},
        {"header cut short", [](auto& b) { b.resize(40); }, Status::BadFile, "truncated"},
        {"last byte missing", [](auto& b) { b.pop_back(); }, Status::BadFile, "truncated"},
        {"a byte appended", [](auto& b) { b.push_back(0); }, Status::BadFile, "after its end"},
        {"a payload byte flipped", [](auto& b) { b[kHeaderBytes + 3] ^= 0x10; }, Status::BadFile, "checksum"},
        {"a score bit flipped", [](auto& b) { b[kFramesAt + 4] ^= 1; }, Status::BadFile, "checksum"},
        {"a newer format",
         [](auto& b) {
             b[kVersionAt] = 2;
             reseal(b);
         },
         Status::WrongVersion, "format version 2"},
        {"another build's rules",
         [](auto& b) {
             // Flipping one bit gives a version that differs from the running build's, whatever
             // that is.
             put32(b, kSimulationAt, simulationVersion() ^ 1);
             reseal(b);
         },
         Status::WrongVersion, "another build"},
        {"larger than 64 MiB", [](auto& b) { b.resize((64u << 20) + 1); }, Status::BadFile,
         "larger than 64 MiB"},
        {"no screen",
         [](auto& b) {
             // One 32-bit write at offset 48 zeroes both width and height.
             put32(b, kScreenAt, 0);
             reseal(b);
         },
         Status::BadFile, "screen size 0x0"},
        {"more than an hour",
         [](auto& b) {
             put32(b, kFramesAt, kMaxFrames + 1);
             reseal(b);
         },
         Status::BadFile, "at most"},
        {"frames the input does not cover",
         [](auto& b) {
             // 91 frames need (91 + 7) / 8 = 12 digest bytes, the same as 90, so the sizes still
             // agree and the shortfall shows only once the input is decoded.
             put32(b, kFramesAt, 91);
             reseal(b);
         },
         Status::BadFile, "frames of input"},
        {"payload size out of proportion",
         [](auto& b) {
             put32(b, kRawSizeAt, 90 * 200);
             reseal(b);
         },
         Status::BadFile, "larger than its frames need"},
        {"payload that does not unpack",
         [](auto& b) {
             // With the checksum put right, the damage gets past it and is found on unpacking.
             b[kHeaderBytes + 2] ^= 0xFF;
             reseal(b);
         },
         Status::BadFile, "damaged"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = good;
        c.change(b);
        // The budget is far above 90 frames plus a lead-in of 7, so it cannot be the reason for a
        // refusal.
        const VerifyResult r = verify(b, 1'000'000);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.name << ": " << r.message;
        EXPECT_EQ(r.message.rfind("replay: ", 0), 0u) << c.name << ": " << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << c.name;
        std::string why;
        // The header alone must already be refused for bad files, except in the two cases whose
        // fault lies in the packed input. The names are made strings because comparing the char
        // pointers would compare addresses.
        if (c.status == Status::BadFile && std::string(c.name) != "frames the input does not cover" &&
            std::string(c.name) != "payload that does not unpack") {
            EXPECT_FALSE(readHeader(b, &why)) << c.name;
        }
    }
}

TEST(ReplayFile, HostileInputsWithAValidChecksumAreRefused) {
    // Each is a payload a writer of ours never makes, sealed with a correct checksum.
    const auto sealed = [](std::vector<std::uint8_t> inputs, std::uint32_t frames) {
        // Header, digest bits and the empty checkpoint list all fit the frame count, which leaves
        // the input bytes as the only thing to refuse. writeFile adds the checksum, so no reseal
        // is needed.
        FileHeader h = headerFor(frames);
        std::vector<std::uint8_t> bits((frames + 7) / 8, 0);
        return writeFile(h, inputs, bits, std::vector<std::uint8_t>{0});
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
    } cases[] = {
        {"unknown mask bits", sealed({0x40}, 1)},
        {"a run longer than the file", sealed({0, 0xFF, 0xFF, 0xFF, 0x0F}, 3)},
        {"a run of no frames", sealed({0, 0}, 1)},
        {"acceleration beyond 64 g", sealed({1, 0xFE, 0xFF, 0xFF, 0x0F, 0, 0}, 1)},
        {"a key that does not exist", sealed({8, 1, 200, 1}, 1)},
        {"five touches", sealed({16, 5}, 1)},
        {"a varint without end",
         sealed({2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1)},
        {"fewer frames than announced", sealed({1, 2, 2, 2}, 2)},
    };
    for (const auto& c : cases) {
        const VerifyResult r = verify(c.file, 1'000'000);
        EXPECT_EQ(r.status, VerifyResult::Status::BadFile) << c.name << ": " << r.message;
        // Faults in the decoded input share the wording of a payload that does not unpack.
        EXPECT_NE(r.message.find("damaged"), std::string::npos) << c.name << ": " << r.message;
    }
}
