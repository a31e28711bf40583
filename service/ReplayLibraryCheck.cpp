// The program's ReplayCheck. Until the replay library is linked here, no run can be verified: every
// file is refused as unreadable, so nothing unverified ever reaches a board.
#include "service/ReplayCheck.h"

namespace sk::service {

namespace {

class UnavailableCheck final : public ReplayCheck {
public:
    std::optional<ReplayFacts> readHeader(std::span<const std::uint8_t>, std::string* error) const override {
        if (error) {
            *error = "this build of the service cannot read replays";
        }
        return std::nullopt;
    }
    ReplayVerdict verify(std::span<const std::uint8_t>, std::uint64_t) const override {
        return {ReplayVerdict::Status::BadFile, "this build of the service cannot verify replays", 0, 0, 0};
    }
    std::uint32_t simulationVersion() const override { return 0; }
};

} // namespace

std::unique_ptr<ReplayCheck> makeReplayLibraryCheck() {
    return std::make_unique<UnavailableCheck>();
}

} // namespace sk::service
