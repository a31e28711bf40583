#pragma once
// What the service asks of a replay: its header (read at once when a run is posted) and a full
// re-simulation (on the verification workers). ReplayCheck is the seam: the program uses the replay
// library's own functions; the tests give runs of their own making.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace sk::service {

struct ReplayFacts {
    std::uint32_t simulationVersion = 0;
    std::string runId;
    std::int64_t score = 0;
    std::uint32_t frames = 0;
    std::uint64_t worldHash = 0;
};

struct ReplayVerdict {
    enum class Status { Matches, Differs, BadFile, WrongVersion, OverBudget } status = Status::BadFile;
    std::string message;
    std::int64_t score = 0;
    std::uint32_t frames = 0;
    std::uint64_t worldHash = 0;
};

class ReplayCheck {
public:
    virtual ~ReplayCheck() = default;
    /// Reads and checks the header; nullopt with `error` on a file that is not a replay.
    virtual std::optional<ReplayFacts> readHeader(std::span<const std::uint8_t> bytes,
                                                  std::string* error) const = 0;
    /// Plays the run again, at most `frameBudget` frames. Called on several threads at once.
    virtual ReplayVerdict verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget) const = 0;
    /// The simulation version of this build, reported by the health route.
    virtual std::uint32_t simulationVersion() const = 0;
};

/// The replay library's header reader and verification.
std::unique_ptr<ReplayCheck> makeReplayLibraryCheck();

} // namespace sk::service
