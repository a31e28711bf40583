#pragma once
// Shows the desktop stand-in's device leaderboard over the game when the activity is asked for it
// ("onShowLeaderboardsRequested"), until the player taps the screen. Like the host app's own
// leaderboard screen on a phone, it pauses the game while it is up, so the closing tap reaches nothing
// behind it.

#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"

#include <cstdint>
#include <vector>

namespace sk {
class DesktopActivity;
class RenderSystem;
} // namespace sk

namespace sk::app {

class LeaderboardOverlay : public System {
public:
    explicit LeaderboardOverlay(Runtime& rt);
    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

private:
    void draw();
    Runtime& m_rt;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    bool m_paused = false;         ///< this overlay paused the runtime
    bool m_resumeNext = false;     ///< closed: resume at the next frame, after the closing tap is gone
    bool m_armed = false;          ///< a release from now on closes the board
    std::vector<uint32_t> m_under; ///< the game's last frame, redrawn under the board while paused
};

} // namespace sk::app
