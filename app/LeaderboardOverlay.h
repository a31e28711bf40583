#pragma once
// The leaderboard the host-activity stand-in shows when it is asked for one
// ("onShowLeaderboardsRequested"). Like the host app's own leaderboard screen on a phone, it pauses the
// game while it is up, so no tap on it reaches the game behind.
//
// With the game service on (GameService), it shows the online board: three tabs (all time, today, this
// week), the top 10, the player's rank with the 2 above and below when they are further down, and the
// player's name with a button that changes it (typed through the TextEntry service). Offline, or with the
// service down, it shows the device's own board and says that it is offline. A tap on a tab or a button
// does what it says; a tap anywhere else, or the back key, closes the board.

#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"
#include "platform/services/GameService.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sk {
class DesktopActivity;
class RenderSystem;
} // namespace sk

namespace sk::app {

class LeaderboardOverlay : public System {
public:
    /// The board the game submits to, shown when the device has none of its own yet.
    static constexpr const char* kBoard = "Best Score";

    explicit LeaderboardOverlay(Runtime& rt);
    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

    /// What the board shows now (tests and the page read it).
    enum class Mode { Online, Loading, Offline };
    Mode mode() const;
    BoardPeriod tab() const { return m_tab; }
    bool showing() const { return m_paused; }
    /// Where the tabs, the name button and the name editor's buttons are, in top-left pixels.
    Rect tabRect(BoardPeriod period) const;
    Rect nameButtonRect() const;
    Rect saveButtonRect() const;
    Rect cancelButtonRect() const;
    /// The outcome of the last name change, as shown under the name.
    const std::string& nameMessage() const { return m_nameMessage; }

private:
    struct Layout {
        float W = 0, H = 0, unit = 0, left = 0, width = 0;
        float top = 0, tabsY = 0, listY = 0, rowH = 0, nameY = 0, footY = 0;
    };
    Layout layout() const;
    GameService* service() const;
    void open();
    void handleInput(DesktopActivity* activity);
    void select(BoardPeriod period);
    void draw();
    void drawRow(const Layout& l, float y, const BoardEntry& e);
    void drawButton(const Rect& r, const std::string& text, bool lit);

    Runtime& m_rt;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    bool m_paused = false;         ///< this overlay paused the runtime
    bool m_resumeNext = false;     ///< closed: resume at the next frame, after the closing tap is gone
    bool m_armed = false;          ///< a release from now on counts (the opening tap is gone)
    std::vector<uint32_t> m_under; ///< the game's last frame, redrawn under the board while paused
    BoardPeriod m_tab = BoardPeriod::AllTime;
    std::string m_board = kBoard;
    std::string m_nameMessage;
    bool m_renaming = false; ///< a name change is on its way to the service
};

} // namespace sk::app
