#pragma once
// The game's own analytics events beside the design's: a "run" event at every game over (score, best,
// frames, seconds, fuel left, what ended it, the run's replay id) and an "ad" event for every request,
// fill, failure, show, reward and close the ad trace records. Lines carry the install id only once the
// privacy consent is given (the same "isPrivacyPolicy" answer the ad layer waits for).

#include "platform/scene/Runtime.h"

#include <string>

namespace sk::app {

/// Watches the game scene's runs and writes a "run" event at each game over. Add it after the run
/// recorder, so the replay id of the run that just ended is known in the same frame.
class RunAnalytics : public System {
public:
    explicit RunAnalytics(Runtime& rt);
    ~RunAnalytics() override;
    RunAnalytics(const RunAnalytics&) = delete;
    RunAnalytics& operator=(const RunAnalytics&) = delete;

    /// The run recorder stored the run that just ended: its id (32 hex) and frames.
    void runRecorded(std::string replayId, std::uint32_t frames);
    void onStage(FrameStage stage) override;

private:
    Runtime& m_rt;
    std::uint64_t m_subscription = 0;
    ObjectRef m_controller;
    bool m_reported = false;
    std::int64_t m_frames = 0;
    double m_seconds = 0;
    std::string m_replayId;
    std::uint32_t m_replayFrames = 0;
};

/// Sets the analytics consent check, the ad trace (installed here if it is not) with its listener, and
/// the run events. Call after the run recorder.
RunAnalytics& installGameAnalytics(Runtime& rt);

} // namespace sk::app
