#pragma once
// Puts the game online when "service.base-url" names a game service: a GameService on the runtime, the
// host-activity stand-in's sign-in and score submission on it, and consent first (the same
// "isPrivacyPolicy" answer the ad layer waits for, read before every request).
//
// The activity is asked to submit the stored best score; the run that made it is found by `bestRun`
// (its replay file and run id), and only a run whose score is that score is sent: the service
// re-plays it and keeps the score only if the replay makes it. The replay of a run that just ended may
// still be on its way to its file, so it is looked for a few times a second for up to 10 s.

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sk::app {

/// A recorded run: its id (32 hex characters), the score it made and its replay file's bytes.
struct RecordedRun {
    std::string runId;
    int64_t score = 0;
    std::vector<uint8_t> replay;
};
/// The recorded run that made the device's best score, if it is kept.
using BestRunSource = std::function<std::optional<RecordedRun>()>;

/// The kept best run of the replay store in the data folder.
BestRunSource bestRunOnDevice(const std::string& dataFolder);

/// Installs the GameService (always, so the overlay can ask it; it stays off without an address) and,
/// when it is on, the activity's online hooks. Call after the activity and the HTTP client.
void installOnlineGame(Runtime& rt, BestRunSource bestRun);

} // namespace sk::app
