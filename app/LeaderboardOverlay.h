#pragma once
// Shows the desktop stand-in's device leaderboard over the game when the activity is asked for it
// ("onShowLeaderboardsRequested"), until the player taps the screen.

#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"

namespace sk {
class DesktopActivity;
class RenderSystem;
} // namespace sk

namespace sk::app {

class LeaderboardOverlay : public System {
public:
    explicit LeaderboardOverlay(Runtime& rt);
    void onStage(FrameStage stage) override;
    void onPausedFrame() override {}

private:
    void draw();
    Runtime& m_rt;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    bool m_wasShowing = false;
};

} // namespace sk::app
