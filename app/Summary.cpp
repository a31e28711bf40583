/*
 * Formats the closing line from the caller's counts, the runtime's clock and scene, and the static
 * score, fuel and death state.
 */
#include "app/Summary.h"

#include "gameplay/PlayerCarController.h"
#include "gameplay/ScoreIndicater.h"
#include "shell/PrefsKeys.h"

#include <cstdio>

namespace sk::app {

std::string summaryLine(Runtime& rt, int64_t frames, int captured) {
    int best = 0;
    // Without a preference store the best score is reported as 0.
    if (rt.findService<PreferenceStore>()) {
        best = PrefsKeys::bestScore.get(PrefsKeys::store(rt));
    }
    char buf[320];
    // An overlong scene name cuts the line at 319 characters.
    std::snprintf(
        buf, sizeof buf,
        "skarvel: %lld frames, %.2f s, scene \"%s\", score %d, fuel %d, %s, best %d, %d frames captured",
        static_cast<long long>(frames), rt.time().time, rt.activeSceneName().c_str(),
        ScoreIndicater::ScoreCount, ScoreIndicater::FuelCount,
        PlayerCarController::isDead ? "run over" : "running", best, captured);
    return buf;
}

} // namespace sk::app
