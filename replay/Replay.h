#pragma once
// Replays of runs: read a replay file's header, and verify a replay by playing it again. The game
// records them (RunRecorder.h, ReplayStore.h); the game service verifies submitted ones.
//
//   std::string why;
//   if (auto header = sk::replay::readHeader(bytes, &why)) { ... header->score ... }
//   sk::replay::VerifyResult r = sk::replay::verify(bytes, 216000);
//   if (r.status == sk::replay::VerifyResult::Status::Matches) { ... }
//
// verify() builds its own runtime with no window, no sound device, no files and no network, and may run
// on any thread, several at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sk::replay {

/// A hash of what decides a run on this build: the game's rules, its scene and the engine parts they
/// use, not the art or the sound. A replay of another version is refused rather than misjudged.
std::uint32_t simulationVersion();

struct ReplayHeader {
    std::uint16_t formatVersion = 0;
    std::uint32_t simulationVersion = 0;
    std::string runId; ///< 32 hex digits, new for every run: the key of a submission
    std::int64_t score = 0;
    std::int32_t fuel = 0;
    std::uint32_t frames = 0; ///< frames of the run, from the press of the start button to game over
    std::uint32_t leadIn = 0; ///< frames of the game scene before that press
    std::uint64_t worldHash = 0;
    int screenW = 0, screenH = 0;
    float frameTime = 0;
};

/// Parses and checks a replay file's bytes (size caps, format, checksum); nullopt with *error set (when
/// given) on bad input. A simulation version other than this build's is reported by verify, not here.
std::optional<ReplayHeader> readHeader(std::span<const std::uint8_t> bytes, std::string* error);

struct VerifyResult {
    enum class Status { Matches, Differs, BadFile, WrongVersion, OverBudget };
    Status status = Status::BadFile;
    /// The one line `skarvel --replay` prints, for example "replay: score 1804, frames 1805, world hash
    /// 3fa0c2d18e5b7a61: matches the recording".
    std::string message;
    std::int64_t score = 0;       ///< as played again (as recorded when the file was not played)
    std::uint32_t frames = 0;     ///< frames played of the run
    std::uint64_t worldHash = 0;  ///< at the end of the play
    int firstDifferingFrame = -1; ///< 1-based frame of the run, when it differs
};

/// Plays the replay again and compares it with what the recording saw, at every frame (a digest bit),
/// every 60th frame and at the end. Refuses, without playing, a run longer than frameBudget frames
/// (lead-in included). No window, sound, files or network; safe on several threads at once.
VerifyResult verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget);

} // namespace sk::replay
