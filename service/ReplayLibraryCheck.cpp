// The program's ReplayCheck: the replay library's own header reader and verification.
#include "replay/Replay.h"
#include "service/ReplayCheck.h"

namespace sk::service {

namespace {

// Adapts the replay library to the ReplayCheck interface: each override forwards to one replay::
// function and repacks its result into the service's own structs, so callers see no replay:: type.
// statusOf translates the verdict's status on that path. The class has no fields, so concurrent
// verify calls share nothing through it.
ReplayVerdict::Status statusOf(replay::VerifyResult::Status s) {
    switch (s) {
    case replay::VerifyResult::Status::Matches:
        return ReplayVerdict::Status::Matches;
    case replay::VerifyResult::Status::Differs:
        return ReplayVerdict::Status::Differs;
    case replay::VerifyResult::Status::BadFile:
        return ReplayVerdict::Status::BadFile;
    case replay::VerifyResult::Status::WrongVersion:
        return ReplayVerdict::Status::WrongVersion;
    case replay::VerifyResult::Status::OverBudget:
        return ReplayVerdict::Status::OverBudget;
    }
    // Reached only when `s` holds a value outside the enumerators above; such a status is reported
    // as a bad file rather than as a match.
    return ReplayVerdict::Status::BadFile;
}

class ReplayLibraryCheck final : public ReplayCheck {
public:
    std::optional<ReplayFacts> readHeader(std::span<const std::uint8_t> bytes,
                                          std::string* error) const override {
        const auto h = replay::readHeader(bytes, error);
        if (!h) {
            return std::nullopt;
        }
        // Filled by position: the order must follow the fields of ReplayFacts, just as verify's
        // return must follow ReplayVerdict.
        return ReplayFacts{h->simulationVersion, h->runId, h->score, h->frames, h->worldHash};
    }
    ReplayVerdict verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget) const override {
        const replay::VerifyResult r = replay::verify(bytes, frameBudget);
        return {statusOf(r.status), r.message, r.score, r.frames, r.worldHash};
    }
    std::uint32_t simulationVersion() const override { return replay::simulationVersion(); }
};

} // namespace

std::unique_ptr<ReplayCheck> makeReplayLibraryCheck() {
    return std::make_unique<ReplayLibraryCheck>();
}

} // namespace sk::service
