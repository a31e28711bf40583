#pragma once
// The ad inspector: a development overlay that shows the ad layer's state live (adsReport) and drives
// it through one chosen SDK. It is there only with the setting "ads.inspector" = true; F1 (on the
// desktop and in the browser) opens and closes it, "ads.inspector.open" = true opens it at start and
// "ads.inspector.page" (config, sdks, events, actions) picks the page it opens on.
//
// It draws over the game at the end of every frame, scaled to the screen (readable from 450x800 to
// 1080x2400), and takes the taps and keys of the frames it is open in, so nothing behind it reacts. It
// pauses nothing unless asked ("Pause game"); while a full-screen ad is up it steps aside.
//
// Actions, each through the chosen SDK's adapter and nothing else of the game:
// - load an interstitial or a rewarded video and show it once loaded (the load's answer comes to the
//   inspector, not to the game's request), show or hide a banner;
// - make the SDK's next load fail, or be slow ("ads.inspector.slow-seconds", 8 s), through its sandbox
//   settings "<sdk>.fill" and "<sdk>.latency", put back once that load is answered;
// - post the three configuration requests again (the lists start empty again);
// - copy a plain-text report (adsReportText): through the export hook the front-end sets (the clipboard
//   on the desktop, a download in the browser), else into "ads-report.txt" in the data folder.

#include "ads/engine/AdTrace.h"
#include "platform/render/Rasterizer.h"
#include "platform/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sk {

class RenderSystem;

class AdInspector : public System {
public:
    enum class Page { Config, Sdks, Events, Actions };
    enum class Action {
        LoadInterstitial,
        LoadRewarded,
        ShowBanner,
        HideBanner,
        FailNextLoad,
        SlowNextLoad,
        RepostConfiguration,
        CopyReport,
        PauseGame,
    };
    /// Hands the plain-text report on; returns a short text for the status line, or an empty one when
    /// it could not.
    using Export = std::function<std::string(const std::string& text)>;

    explicit AdInspector(Runtime& rt);

    /// Whether "ads.inspector" is on (read at the first frame).
    bool enabled() const { return m_enabled; }
    bool isOpen() const { return m_open; }
    /// Opens or closes it; nothing when it is not enabled.
    void setOpen(bool open);
    Page page() const { return m_page; }
    void setPage(Page page) { m_page = page; }
    SdkId chosenSdk() const { return m_sdk; }
    void chooseSdk(SdkId id) { m_sdk = id; }
    /// Carries out an action as its button does; returns the status line it leaves.
    std::string perform(Action action);
    const std::string& status() const { return m_status; }
    void setExport(Export exportReport) { m_export = std::move(exportReport); }

    /// A button drawn in the last frame, by its label; nullopt when it was not drawn. Pixels, top-left.
    std::optional<Rect> buttonRect(const std::string& label) const;

    void onStage(FrameStage stage) override;
    void onPausedFrame() override;

private:
    struct Button {
        Rect rect;
        std::string label;
        std::function<void()> press;
    };
    struct Armed {
        SdkId id;
        std::string name;
        std::optional<std::string> previous;
        int answersAtArming = 0;
    };

    void readSettings();
    void handleInput();
    void draw();
    void restoreArmed();
    /// Loads a full-screen ad through the chosen SDK and shows it once the inspector hears it loaded.
    std::string testLoad(AdFormat format);
    std::string armNextLoad(bool fail);
    std::string repost();
    std::string copyReport();
    std::string togglePause();

    // Drawing helpers (pixels, top-left origin).
    void box(Rect r, Color c);
    float text(float x, float y, std::string_view t, float size, Color c, bool bold = false,
               TextAnchor anchor = TextAnchor::UpperLeft);
    /// `t`, cut to fit `width` pixels at `size`.
    std::string fit(std::string t, float size, float width);
    void button(Rect r, const std::string& label, bool selected, std::function<void()> press);
    float drawConfig(const nlohmann::ordered_json& r, float x, float y, float w);
    float drawSdks(const nlohmann::ordered_json& r, float x, float y, float w);
    float drawEvents(const nlohmann::ordered_json& r, float x, float y, float w, float bottom);
    float drawActions(const nlohmann::ordered_json& r, float x, float y, float w);

    Runtime& m_rt;
    RenderSystem* m_render = nullptr;
    Rasterizer m_raster;
    bool m_settingsRead = false;
    bool m_enabled = false;
    bool m_open = false;
    Page m_page = Page::Config;
    SdkId m_sdk;
    std::string m_status;
    Export m_export;
    std::vector<Armed> m_armed;
    std::vector<Button> m_buttons;
    int m_eventsSkipped = 0; ///< the newest events scrolled past on the events page
    float m_unit = 16;       ///< line height of body text, pixels
    bool m_pausedByMe = false;
    bool m_pauseNext = false;      ///< pause once this frame's picture, without the panel, is kept
    std::vector<uint32_t> m_under; ///< the game's last frame, drawn under the panel while paused
};

/// Adds the inspector to the runtime (before the widget system, so that it takes the taps of the frames
/// it is open in first) and returns it. It stays idle unless "ads.inspector" is on.
AdInspector& installAdInspector(Runtime& rt);

} // namespace sk
