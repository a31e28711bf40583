/*
 * Draws a debug panel over the game, showing the ad layer's report and offering buttons that act
 * on one chosen SDK. At the input stage, onStage first puts sandbox settings back and then matches
 * a tap against the buttons of the previous drawing; at the end of the frame, draw takes a fresh
 * report, rebuilds that button list and hands over to the current page. Button presses reach
 * perform, whose text becomes the status line. Pausing is split in two: togglePause only asks, and
 * draw keeps the game's picture before it pauses, so that onPausedFrame can paint over that
 * picture.
 */
#include "ads/inspector/AdInspector.h"

#include "ads/engine/AdEngine.h"
#include "ads/engine/AdSdkDescription.h"
#include "ads/inspector/AdsReport.h"
#include "platform/core/SettingRegistry.h"
#include "platform/render/RenderSystem.h"
#include "platform/services/Application.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {
// The page names here must match the strings readSettings compares with. The slow-seconds value is
// declared with the range 0 to 3600 and read when armNextLoad runs, so a change applies to the
// next arming without a restart.
const sk::SettingDecl kSettings[] = {
    sk::settingBool("ads.inspector", false, "the ad inspector is there (F1 opens and closes it)")
        .fromAddress(),
    sk::settingBool("ads.inspector.open", false, "the ad inspector is open at start").fromAddress(),
    sk::settingText("ads.inspector.page", "config",
                    "the inspector's first page: config, sdks, events or actions")
        .fromAddress(),
    sk::settingDecimal("ads.inspector.slow-seconds", "8", 0, 3600,
                       "seconds a load made slow by the inspector takes"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

using json = nlohmann::ordered_json;

namespace {

// Palette shared by all pages. Gold marks headings, selected buttons and things still under way;
// green, red and muted carry state through stateColour. The panel's alpha is below 1, so whatever
// lies under it affects the result, which is why a paused frame starts from the kept picture.
const Color kPanel{0.03f, 0.04f, 0.10f, 0.95f};
const Color kCard{0.12f, 0.16f, 0.32f, 0.96f};
const Color kGold{1.0f, 0.82f, 0.25f, 1};
const Color kText{0.96f, 0.96f, 0.98f, 1};
const Color kMuted{0.70f, 0.75f, 0.90f, 1};
const Color kGood{0.45f, 0.90f, 0.50f, 1};
const Color kBad{1.0f, 0.45f, 0.40f, 1};
const Color kButton{0.20f, 0.27f, 0.50f, 1};
const Color kButtonText{0.08f, 0.09f, 0.16f, 1};

/// The sandbox settings prefix of an SDK ("unitsdk", ...), empty for one without a sandbox.
std::string settingsPrefix(SdkId id) {
    const AdSdkDescription* sdk = AdSdks::find(id);
    return sdk ? sdk->settingsPrefix : std::string();
}

// Maps the state words of the report, for requests and ad formats alike, to a colour. A word not
// listed here falls through to the muted colour, so a new state in the report still draws but does
// not stand out until it is added.
Color stateColour(const std::string& state) {
    if (state == "answered" || state == "loaded" || state == "showing") {
        return kGood;
    }
    if (state == "failed") {
        return kBad;
    }
    if (state == "waiting" || state == "loading") {
        return kGold;
    }
    return kMuted;
}

// Formats with a fixed number of decimals: 12.5 gives "12.50", and with decimals = 1, 8 gives
// "8.0". snprintf cuts a result longer than 31 characters instead of running past the buffer.
std::string fixed(double v, int decimals = 2) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Joins the JSON form of the entries with spaces, so the list [1,3,2] reads "1 3 2". An empty list
// gets a visible word, so that it is not taken for a drawing error.
std::string idsText(const json& list) {
    std::string out;
    for (const json& id : list) {
        out += (out.empty() ? "" : " ") + id.dump();
    }
    return out.empty() ? "(empty)" : out;
}

const char* pageName(AdInspector::Page p) {
    switch (p) {
    case AdInspector::Page::Config:
        return "Config";
    case AdInspector::Page::Sdks:
        return "SDKs";
    case AdInspector::Page::Events:
        return "Events";
    case AdInspector::Page::Actions:
        return "Actions";
    }
    return "?";
}

} // namespace

AdInspector::AdInspector(Runtime& rt) : m_rt(rt), m_sdk(SdkId::UnitSdk) {}

// Runs once, from the first stage or the first setOpen, whichever comes first. When the inspector
// is off it returns early and leaves the open flag and page at their defaults. When it is on, it
// overwrites the page, so a setPage made before this point is lost. An unknown page name gives the
// config page.
void AdInspector::readSettings() {
    m_settingsRead = true;
    const Settings& s = m_rt.settings();
    m_enabled = s.getBool("ads.inspector");
    if (!m_enabled) {
        return;
    }
    m_open = s.getBool("ads.inspector.open");
    const std::string page = s.get("ads.inspector.page");
    m_page = page == "sdks"      ? Page::Sdks
             : page == "events"  ? Page::Events
             : page == "actions" ? Page::Actions
                                 : Page::Config;
}

void AdInspector::setOpen(bool open) {
    // The settings must be read before the flag is written: otherwise the first frame would read
    // them later and replace the caller's choice with "ads.inspector.open".
    if (!m_settingsRead) {
        readSettings();
    }
    if (!m_enabled) {
        return;
    }
    m_open = open;
    // Closing also ends a pause the inspector made, because its Resume button goes away with the
    // panel. A pause from elsewhere leaves m_pausedByMe false and is not touched.
    if (!open && m_pausedByMe) {
        m_pausedByMe = false;
        m_rt.setPaused(false);
    }
}

// Compares with the full label, even when the button shows a shortened one. The list is that of
// the last completed drawing, and the first match wins if two buttons share a label.
std::optional<Rect> AdInspector::buttonRect(const std::string& label) const {
    for (const Button& b : m_buttons) {
        if (b.label == label) {
            return b.rect;
        }
    }
    return std::nullopt;
}

// Frame -----------------------------------------------------------------------------------------------

void AdInspector::onStage(FrameStage stage) {
    if (!m_settingsRead) {
        readSettings();
    }
    if (!m_enabled) {
        return;
    }
    if (stage == FrameStage::Input) {
        // Settings go back before new taps are handled. A tap in this same frame can then arm the
        // same setting again, and armNextLoad saves the original value as the previous one, not
        // the forced one.
        restoreArmed();
        handleInput();
    } else if (stage == FrameStage::EndOfFrame && m_open) {
        draw();
    }
}

void AdInspector::onPausedFrame() {
    // Under a full-screen ad the inspector steps aside; while it paused the game it draws over the
    // game's last picture.
    if (m_enabled && m_open && m_pausedByMe) {
        // The kept picture is copied back only if its pixel count still equals width times height
        // of the framebuffer, so a changed size cannot make the copy run past the end. Starting
        // from the clean picture keeps the translucent panel from being blended over its own
        // earlier drawing.
        if (m_render && m_under.size() == static_cast<size_t>(m_render->framebuffer().width()) *
                                              static_cast<size_t>(m_render->framebuffer().height())) {
            std::copy(m_under.begin(), m_under.end(), m_render->framebuffer().pixels());
        }
        draw();
    }
}

void AdInspector::handleInput() {
    InputState& in = m_rt.input();
    if (m_rt.paused() && !m_pausedByMe) {
        return; // a full-screen ad is up and takes the taps
    }
    // F1 is tested before the open flag, since it must also work while the panel is closed. The
    // frame's input is taken so that the game does not react to the same key.
    if (in.keyDown(Key::F1)) {
        setOpen(!m_open);
        in.takeAll();
        return;
    }
    if (!m_open) {
        return;
    }
    if (in.pointerReleased()) {
        // Pointer positions count y upwards from the bottom, while button rectangles count it
        // downwards from the top. On a screen 2400 high, a pointer at y = 2350 becomes 50, which
        // is in the title row with the Close button.
        const Vec2 p{in.pointerPosition.x, m_rt.screenSize().y - in.pointerPosition.y};
        // The buttons of the last frame's drawing; a press may rebuild the list, so take it first.
        const std::vector<Button> buttons = m_buttons;
        for (const Button& b : buttons) {
            if (b.rect.contains(p) && b.press) {
                b.press();
                // One tap presses at most one button, the earliest drawn of those under it.
                break;
            }
        }
    }
    // Reached in each open frame, tap or not, so that presses and drags that hit no button do not
    // reach the game behind the panel.
    in.takeAll();
}

// Actions ---------------------------------------------------------------------------------------------

std::string AdInspector::perform(Action action) {
    // Every branch leaves its outcome in s, which is both stored as the status line and returned.
    // A test load writes the status a second time from its callback, once the answer is known.
    std::string s;
    switch (action) {
    case Action::LoadInterstitial:
        s = testLoad(AdFormat::Interstitial);
        break;
    case Action::LoadRewarded:
        s = testLoad(AdFormat::Rewarded);
        break;
    case Action::ShowBanner:
    case Action::HideBanner: {
        AdEngine* engine = AdEngine::_instance.tryGet();
        AdSdkAdapter* adapter = AdEngine::sdkAdapters.find(m_sdk);
        // Both can be absent: the engine instance may not exist yet, and the chosen SDK may have
        // no adapter registered. Either case ends the action with a status text and no call.
        if (!engine || !adapter) {
            s = engine ? "no adapter for " + sdkName(m_sdk) : "no ad engine";
            break;
        }
        if (AdTrace* t = AdTrace::active()) {
            t->note("inspector", std::string(action == Action::ShowBanner ? "show" : "hide") +
                                     " a banner through " + sdkName(m_sdk));
        }
        if (action == Action::ShowBanner) {
            // Only showing starts an SDK that is not initialised. Hiding goes straight to the
            // adapter.
            if (!adapter->status(*engine).initialised) {
                adapter->InitializeAds(*engine);
            }
            adapter->ShowBanner(*engine, BannerPos::Bottom_Center);
            s = sdkName(m_sdk) + " asked for a banner at the bottom";
        } else {
            adapter->HideBanner(*engine);
            s = sdkName(m_sdk) + " asked to hide its banner";
        }
        break;
    }
    case Action::FailNextLoad:
        s = armNextLoad(true);
        break;
    case Action::SlowNextLoad:
        s = armNextLoad(false);
        break;
    case Action::RepostConfiguration:
        s = repost();
        break;
    case Action::CopyReport:
        s = copyReport();
        break;
    case Action::PauseGame:
        s = togglePause();
        break;
    }
    m_status = s;
    return s;
}

// Works in two steps: it registers a callback with the trace, then asks the adapter to load. The
// returned text says only that loading began; the callback later shows the ad or reports the
// failure.
std::string AdInspector::testLoad(AdFormat format) {
    AdEngine* engine = AdEngine::_instance.tryGet();
    AdTrace* trace = AdTrace::active();
    AdSdkAdapter* adapter = AdEngine::sdkAdapters.find(m_sdk);
    if (!engine || !trace || !adapter) {
        return !engine  ? "no ad engine"
               : !trace ? "the ad layer is not recorded"
                        : "no adapter for " + sdkName(m_sdk);
    }
    // Pending tests are tracked by format, not by SDK. While a test interstitial is loading, a
    // second one is refused even after another SDK is chosen, but a test rewarded video can still
    // start.
    if (trace->testLoadPending(format)) {
        return std::string("a test ") + adFormatName(format) + " is still loading";
    }
    // The id is copied so that the callback keeps to the SDK the load was asked of, even if
    // another one is chosen on the actions page while the load is running.
    const SdkId id = m_sdk;
    trace->note("inspector", std::string("test ") + adFormatName(format) + " through " + sdkName(id));
    if (!adapter->status(*engine).initialised) {
        adapter->InitializeAds(*engine);
    }
    // The claim is made before the load is requested, so an answer that arrives during the request
    // itself is already claimed. The callback looks up the engine and adapter again, because the
    // answer may come many frames later, and treats a missing one like a failed load. It captures
    // this, so the inspector must still exist when the answer comes.
    trace->claimTestLoad(id, format, [this, id, format](bool loaded) {
        AdEngine* e = AdEngine::_instance.tryGet();
        AdSdkAdapter* a = AdEngine::sdkAdapters.find(id);
        if (!loaded || !e || !a) {
            m_status = "test " + std::string(adFormatName(format)) + " of " + sdkName(id) + ": load failed";
            return;
        }
        m_status = "test " + std::string(adFormatName(format)) + " of " + sdkName(id) + ": loaded, shown";
        if (format == AdFormat::Interstitial) {
            a->ShowInterstitial(*e);
        } else {
            a->ShowRewarded(*e);
        }
    });
    if (format == AdFormat::Interstitial) {
        adapter->LoadInterstitial(*engine);
    } else {
        adapter->LoadRewarded(*engine);
    }
    return std::string("test ") + adFormatName(format) + " of " + sdkName(id) + ": loading";
}

// Forces the next load to fail or be slow by overwriting one sandbox setting and remembering how
// to undo it. Failing sets the prefix plus ".fill" to "false"; slowing sets the prefix plus
// ".latency" to a number of seconds, "8.0" by default. The two names differ, so both can be armed
// for one SDK at once.
std::string AdInspector::armNextLoad(bool fail) {
    AdTrace* trace = AdTrace::active();
    const std::string prefix = settingsPrefix(m_sdk);
    if (!trace || prefix.empty()) {
        return trace ? sdkName(m_sdk) + " has no sandbox settings" : "the ad layer is not recorded";
    }
    const std::string name = prefix + (fail ? ".fill" : ".latency");
    // Arming the same setting twice would save the forced value as the previous one, and putting
    // it back would then leave the setting forced.
    for (const Armed& a : m_armed) {
        if (a.name == name) {
            return name + " is already set for the next load";
        }
    }
    Settings& s = m_rt.settings();
    // Keeps what restoreArmed needs: the old value, or nullopt if the setting was not set at all,
    // and the SDK's answer count at this moment. This must happen before the set below, which
    // replaces the old value.
    Armed armed{m_sdk, name, s.has(name) ? std::optional<std::string>(s.get(name)) : std::nullopt,
                trace->answers(m_sdk)};
    const std::string value =
        fail ? "false" : fixed(std::max(0.0, s.getDouble("ads.inspector.slow-seconds")), 1);
    s.set(name, value);
    m_armed.push_back(std::move(armed));
    trace->note("inspector",
                name + "=" + value + " until the next load of " + sdkName(m_sdk) + " is answered");
    return sdkName(m_sdk) + ": the next load " + (fail ? "fails" : "takes " + value + " s");
}

// Undoes each armed setting once its SDK has answered since the arming. If the count was 4 at
// arming, the setting stays while answers gives 4 and is put back at 5. Without an active trace
// there is no count to compare, so the entries wait.
void AdInspector::restoreArmed() {
    AdTrace* trace = AdTrace::active();
    if (!trace) {
        return;
    }
    for (auto it = m_armed.begin(); it != m_armed.end();) {
        if (trace->answers(it->id) <= it->answersAtArming) {
            ++it;
            continue;
        }
        // A setting that was not set before is unset again, not given an empty value, so that its
        // default applies as it did earlier.
        if (it->previous) {
            m_rt.settings().set(it->name, *it->previous);
        } else {
            m_rt.settings().unset(it->name);
        }
        trace->note("inspector", it->name + " put back");
        // erase returns the entry after the removed one, so the loop advances here without ++it;
        // doing both would skip an entry.
        it = m_armed.erase(it);
    }
}

std::string AdInspector::repost() {
    AdEngine* engine = AdEngine::_instance.tryGet();
    if (!engine) {
        return "no ad engine";
    }
    // Checked before anything is cleared, so a refusal leaves the present lists and indices as
    // they are.
    if (!engine->hasConsent()) {
        return "no consent yet: nothing is posted";
    }
    // A start fills each list once; a second round of replies begins from empty lists, as at a new start.
    engine->bannerPriority.clear();
    engine->fulladPriority.clear();
    engine->videoadPriority.clear();
    engine->bannerPriorityIndex = 0;
    engine->fullAdPriorityIndex = 0;
    engine->videoAdPriorityIndex = 0;
    engine->fulladType = 1;
    if (AdTrace* t = AdTrace::active()) {
        t->note("inspector", "configuration requests posted again");
    }
    engine->FetchBannerDetail();
    engine->FetchIntertetialDetail();
    engine->FetchVideoAddDetail();
    return "configuration requests posted again";
}

std::string AdInspector::copyReport() {
    const std::string text = adsReportText(adsReport(m_rt));
    // The hook is tried first. An empty reply means it could not pass the report on, and the file
    // is then used as the fallback; the same happens when no hook is set.
    if (m_export) {
        std::string said = m_export(text);
        if (!said.empty()) {
            return said;
        }
    }
    const Application* app = m_rt.findService<Application>();
    if (!app) {
        return "no data folder for the report";
    }
    const std::string path = app->dataPath() + "/ads-report.txt";
    // Truncating replaces an earlier report of the same name, and binary mode writes the line ends
    // as the text has them. If the file cannot be opened, the write does nothing and the stream
    // stays failed, which the test below picks up.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        m_rt.log().write("ad inspector: cannot write " + path);
        return "cannot write " + path;
    }
    return "report written to " + path;
}

std::string AdInspector::togglePause() {
    // The inspector's own pause is tested first, because it also makes paused() true; with the
    // checks swapped, the button could not resume the game.
    if (m_pausedByMe) {
        m_pausedByMe = false;
        m_rt.setPaused(false);
        return "game resumed";
    }
    if (m_rt.paused()) {
        return "the game is paused already";
    }
    // The picture to draw under the panel is the game's own: the frame before the panel goes over it.
    m_pauseNext = true;
    return "game paused";
}

// Drawing ---------------------------------------------------------------------------------------------

void AdInspector::box(Rect r, Color c) {
    ImageDraw d;
    d.dest = r;
    d.tint = c;
    m_raster.drawImage(d);
}

// Returns the width of the drawn text, which callers add to x to place the next piece on the same
// line in another colour or weight.
float AdInspector::text(float x, float y, std::string_view t, float size, Color c, bool bold,
                        TextAnchor anchor) {
    TextDraw d;
    d.text = t;
    d.position = {x, y};
    d.pixelSize = size;
    d.color = c;
    d.anchor = anchor;
    d.bold = bold;
    return m_raster.drawText(d).x;
}

// Drops one character at a time from the end until the text and its dots fit. In a width too small
// even for the dots, the loop still ends, and the result can be wider than asked.
std::string AdInspector::fit(std::string t, float size, float width) {
    if (m_raster.measureText(t, size).x <= width) {
        return t;
    }
    while (t.size() > 1 && m_raster.measureText(t + "...", size).x > width) {
        // Cut whole UTF-8 characters.
        size_t cut = t.size() - 1;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first
        // byte. For "é", stored as C3 A9, A9 is a continuation and C3 is not, so both bytes go
        // together.
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        t.resize(cut);
    }
    return t + "...";
}

void AdInspector::button(Rect r, const std::string& label, bool selected, std::function<void()> press) {
    box(r, selected ? kGold : kButton);
    text(r.x + r.width / 2, r.y + r.height / 2, fit(label, m_unit * 0.9f, r.width - m_unit * 0.4f),
         m_unit * 0.9f, selected ? kButtonText : kText, true, TextAnchor::MiddleCenter);
    // Drawing and tapping share this one record: the rectangle drawn now is the one handleInput
    // tests in a later frame. The label is stored uncut for buttonRect.
    m_buttons.push_back({r, label, std::move(press)});
}

// Draws the whole panel anew, from the frame, tabs and page to the status line. When there is no
// render system, drawing is off or the target has no width, it returns before touching the button
// list or a waiting pause request.
void AdInspector::draw() {
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (!m_render || !m_render->drawingEnabled() || m_render->drawTarget().width() <= 0) {
        return;
    }
    Framebuffer& fb = m_render->drawTarget();
    if (m_pauseNext) {
        m_pauseNext = false;
        // Something else may have paused the game since the button was pressed. The request is
        // then dropped, so the inspector does not later end a pause that is not its own.
        if (!m_rt.paused()) {
            const Framebuffer& shown = m_render->frame();
            // Copies the pixels before the first box is drawn, so the kept picture has no panel in
            // it. m_pausedByMe is set along with the pause, since onPausedFrame and handleInput
            // use it to tell this pause from one made by an ad.
            m_under.assign(shown.pixels(),
                           shown.pixels() + static_cast<size_t>(shown.width()) * shown.height());
            m_pausedByMe = true;
            m_rt.setPaused(true);
        }
    }
    m_raster.setTarget(&fb);
    m_raster.setFonts(&m_render->fonts());
    const float W = static_cast<float>(fb.width());
    const float H = static_cast<float>(fb.height());
    // One body line is about a 27th of the width on a phone, less on a wide window.
    m_unit = std::max(11.f, std::round(std::min(W / 27.f, H / 46.f)));
    const float u = m_unit;
    const float m = std::round(u * 0.6f);
    m_buttons.clear();

    const json r = adsReport(m_rt);

    box({0, 0, W, H}, kPanel);
    text(m, m, "AD INSPECTOR", u * 1.3f, kGold, true);
    const Rect close{W - m - u * 4.5f, m * 0.7f, u * 4.5f, u * 1.8f};
    button(close, "Close", false, [this] { setOpen(false); });

    // Tabs.
    const float tabsY = m + u * 2.1f;
    const float gap = std::round(u * 0.3f);
    const float tabW = (W - 2 * m - 3 * gap) / 4;
    for (Page p : {Page::Config, Page::Sdks, Page::Events, Page::Actions}) {
        // The enum value is the tab's column, so the order of Page sets the order on screen. At
        // 1080 wide the margin is 24 and the gap 12, which gives tabs of (1080 - 48 - 36) / 4 =
        // 249 pixels.
        const int i = static_cast<int>(p);
        button({m + static_cast<float>(i) * (tabW + gap), tabsY, tabW, u * 1.9f}, pageName(p), p == m_page,
               [this, p] { m_page = p; });
    }
    const float top = tabsY + u * 2.5f;
    const float bottom = H - m - u * 1.4f;
    const float w = W - 2 * m;
    switch (m_page) {
    case Page::Config:
        drawConfig(r, m, top, w);
        break;
    case Page::Sdks:
        drawSdks(r, m, top, w);
        break;
    case Page::Events:
        drawEvents(r, m, top, w, bottom);
        break;
    case Page::Actions:
        drawActions(r, m, top, w);
        break;
    }
    // Status line: the last action's outcome, else the frame and time.
    const std::string status = m_status.empty()
                                   ? "frame " + r["frame"].dump() + ", " + fixed(r["time"].get<double>()) +
                                         " s" + (m_pausedByMe ? ", game paused" : "")
                                   : m_status;
    box({0, bottom, W, H - bottom}, kCard);
    text(m, bottom + (H - bottom) / 2, fit(status, u * 0.85f, w), u * 0.85f, kMuted, false,
         TextAnchor::MiddleLeft);
}

// Draws a block for each of the three requests and returns the y below the last one. Rows appear
// only where the state has something to tell, so y advances inside the conditions and later blocks
// move up when rows are missing.
float AdInspector::drawConfig(const json& r, float x, float y, float w) {
    const float u = m_unit;
    const json& consent = r["consent"];
    text(x, y,
         fit(std::string("Consent ") + (consent["given"].get<bool>() ? "given" : "not given") +
                 "   Network " + r["reachability"].get<std::string>(),
             u * 0.9f, w),
         u * 0.9f, kMuted);
    y += u * 1.5f;
    for (const char* name : {"banner", "interstitial", "rewarded"}) {
        const json& q = r["requests"][name];
        const std::string state = q["state"].get<std::string>();
        float cx =
            x + text(x, y, std::string(1, static_cast<char>(std::toupper(name[0]))) + (name + 1) + " request",
                     u, kGold, true);
        text(cx + u * 0.6f, y, state, u, stateColour(state), true);
        y += u * 1.25f;
        if (q.contains("address") && !q["address"].get<std::string>().empty()) {
            text(x + u, y, fit(q["address"].get<std::string>(), u * 0.8f, w - u), u * 0.8f, kMuted);
            y += u * 1.05f;
        }
        if (state == "answered" || state == "failed") {
            std::string line =
                q["status"].get<long>() != 0 ? "HTTP " + q["status"].dump() : std::string("no reply");
            line += " in " + fixed(q["tookSeconds"].get<double>(), 3) + " s";
            if (!q["error"].get<std::string>().empty()) {
                line += ": " + q["error"].get<std::string>();
            }
            text(x + u, y, fit(line, u * 0.85f, w - u), u * 0.85f, state == "failed" ? kBad : kText);
            y += u * 1.1f;
        }
        if (state == "answered") {
            text(x + u, y, fit("body \"" + q["body"].get<std::string>() + "\"", u * 0.85f, w - u), u * 0.85f,
                 kText);
            y += u * 1.1f;
            // The ids as read: the supported ones in green, the ones the filter drops in red and crossed.
            float px = x + u + text(x + u, y, "read ", u * 0.85f, kMuted);
            if (q["parsed"].empty()) {
                text(px, y, "(nothing)", u * 0.85f, kBad);
            }
            for (const json& e : q["parsed"]) {
                const bool ok = e["supported"].get<bool>();
                px += text(px, y, e["id"].dump() + (ok ? "" : " unsupported"), u * 0.85f, ok ? kGood : kBad,
                           true) +
                      u * 0.6f;
            }
            y += u * 1.1f;
            if (q.contains("mode") && !q["mode"].is_null()) {
                text(x + u, y, "interstitial mode " + q["mode"].dump(), u * 0.85f, kText);
                y += u * 1.1f;
            }
            if (!q["problem"].get<std::string>().empty()) {
                text(x + u, y, fit("not read: " + q["problem"].get<std::string>(), u * 0.85f, w - u),
                     u * 0.85f, kBad);
                y += u * 1.1f;
            }
        }
        if (r.contains("lists")) {
            const json& l = r["lists"][name];
            text(x + u, y,
                 fit("list " + idsText(l["list"]) + "   supported " + idsText(l["supported"]) +
                         "   current " + l["current"].dump() + " at " + l["index"].dump(),
                     u * 0.85f, w - u),
                 u * 0.85f, kText);
            y += u * 1.1f;
        }
        y += u * 0.5f;
    }
    return y;
}

// Lists each SDK with its formats, then the banner and reward state. Within a row, cx and fx hold
// the right edge of what is already drawn, and the last text is cut to the width that remains.
float AdInspector::drawSdks(const json& r, float x, float y, float w) {
    const float u = m_unit;
    for (const json& s : r["sdks"]) {
        const bool init = s["initialised"].get<bool>();
        float cx = x + text(x, y, s["name"].get<std::string>() + " (" + s["id"].dump() + ")", u, kGold, true);
        cx += u * 0.6f;
        cx += text(cx, y,
                   !s["adapter"].get<bool>() ? "no adapter"
                   : init                    ? "initialised"
                                             : "not initialised",
                   u * 0.9f, init ? kGood : kMuted);
        if (s["bannerOnScreen"].get<bool>()) {
            text(cx + u * 0.6f, y, "banner on screen", u * 0.9f, kGood);
        }
        y += u * 1.3f;
        for (const auto& [fname, f] : s["formats"].items()) {
            const std::string state = f["state"].get<std::string>();
            float fx = x + u + text(x + u, y, fname, u * 0.9f, kText, true);
            fx += u * 0.5f;
            fx += text(fx, y, state, u * 0.9f, stateColour(state), true);
            if (!f["reason"].get<std::string>().empty()) {
                text(fx + u * 0.5f, y, fit(f["reason"].get<std::string>(), u * 0.8f, x + w - fx - u * 0.5f),
                     u * 0.8f, kBad);
            }
            y += u * 1.05f;
            std::string detail;
            const json& load = f["lastLoad"];
            // A negative time means that no load was asked for, and likewise below for no show.
            // Time 0 is valid, hence >= 0. A load without a result yet shows only when it was
            // asked.
            if (load["askedAt"].get<double>() >= 0) {
                detail += "load " + fixed(load["askedAt"].get<double>()) + " s";
                if (!load["result"].get<std::string>().empty()) {
                    detail += " > " + load["result"].get<std::string>() + " " +
                              fixed(load["answeredAt"].get<double>()) + " s";
                }
            }
            const json& show = f["lastShow"];
            if (show["at"].get<double>() >= 0) {
                detail += (detail.empty() ? "" : "   ") + std::string("show ") +
                          fixed(show["at"].get<double>()) + " s " + show["result"].get<std::string>();
            }
            if (!detail.empty()) {
                text(x + u * 2, y, fit(detail, u * 0.8f, w - u * 2), u * 0.8f, kMuted);
                y += u * 1.0f;
            }
        }
        y += u * 0.5f;
    }
    const json& b = r["banner"];
    text(x, y,
         fit(std::string("Banner ") + (b["wanted"].get<bool>() ? "wanted" : "not wanted") + ", " +
                 (b["onScreen"].get<bool>() ? "on screen" : "not on screen") + ", SDK " + b["sdk"].dump() +
                 ", rotation at " + b["index"].dump(),
             u * 0.9f, w),
         u * 0.9f, kText);
    y += u * 1.3f;
    const json& rw = r["reward"];
    text(x, y,
         fit("Coins " + rw["coins"].dump() + "   gems " + rw["gems"].dump() + "   reward pending " +
                 (rw["pending"].get<bool>() ? "yes" : "no"),
             u * 0.9f, w),
         u * 0.9f, kText);
    return y + u * 1.3f;
}

float AdInspector::drawEvents(const json& r, float x, float y, float w, float bottom) {
    const float u = m_unit;
    const float line = u * 0.85f;
    const json& events = r["events"];
    const int count = static_cast<int>(events.size());
    const float buttonsY = bottom - u * 2.4f;
    // Two lines an event: when, from where, then what.
    const float step = line * 2.35f;
    // Counts the events that fit above the two buttons, at least one. At 1080x2400 the list runs
    // from y = 208 to 2224 with a step of 79.9, so 2016 / 79.9 gives 25.
    const int fits = std::max(1, static_cast<int>((buttonsY - y) / step));
    // The Older button adds 10 without knowing the count, so the limit is applied here. With 25
    // events, 30 skipped becomes 24, which leaves the oldest one visible; with no events it
    // becomes 0.
    m_eventsSkipped = std::clamp(m_eventsSkipped, 0, std::max(0, count - 1));
    // Newest first.
    for (int i = count - 1 - m_eventsSkipped, shown = 0; i >= 0 && shown < fits; --i, ++shown) {
        const json& e = events[static_cast<size_t>(i)];
        float px = x + text(x, y, "#" + e["frame"].dump(), line, kMuted);
        px += u * 0.4f;
        px += text(px, y, fixed(e["time"].get<double>()) + " s", line, kMuted);
        px += u * 0.5f;
        text(px, y, fit(e["source"].get<std::string>(), line, x + w - px), line, kGold, true);
        text(x + u, y + line * 1.1f, fit(e["text"].get<std::string>(), line, w - u), line, kText);
        y += step;
    }
    if (count == 0) {
        text(x, y, r["traced"].get<bool>() ? "no events yet" : "the ad layer is not recorded", u, kMuted);
    }
    const float bw = (w - u * 0.5f) / 2;
    button({x, buttonsY, bw, u * 1.9f}, "Newer", false,
           [this] { m_eventsSkipped = std::max(0, m_eventsSkipped - 10); });
    button({x + bw + u * 0.5f, buttonsY, bw, u * 1.9f}, "Older", false, [this] { m_eventsSkipped += 10; });
    return bottom;
}

float AdInspector::drawActions(const json&, float x, float y, float w) {
    const float u = m_unit;
    text(x, y, "Through", u, kGold, true);
    y += u * 1.4f;
    const float gap = std::round(u * 0.4f);
    // One button per SDK with an adapter, three to a row's width at least.
    const std::vector<SdkId> sdks = AdSdks::withAdapters(AdEngine::sdkAdapters);
    // With fewer than three SDKs the buttons keep the width of a third and leave the rest of the
    // row empty; with more, all of them share the one row and get narrower.
    const float columns = static_cast<float>(std::max<size_t>(3, sdks.size()));
    const float third = (w - (columns - 1) * gap) / columns;
    for (size_t i = 0; i < sdks.size(); ++i) {
        const SdkId id = sdks[i];
        button({x + static_cast<float>(i) * (third + gap), y, third, u * 1.9f}, sdkName(id), id == m_sdk,
               [this, id] { m_sdk = id; });
    }
    y += u * 2.6f;
    struct Item {
        const char* label;
        Action action;
    };
    const Item items[] = {
        {"Interstitial", Action::LoadInterstitial},
        {"Rewarded video", Action::LoadRewarded},
        {"Show banner", Action::ShowBanner},
        {"Hide banner", Action::HideBanner},
        {"Fail next load", Action::FailNextLoad},
        {"Slow next load", Action::SlowNextLoad},
        {"Re-post config", Action::RepostConfiguration},
        {"Copy report", Action::CopyReport},
        {m_pausedByMe ? "Resume game" : "Pause game", Action::PauseGame},
    };
    const float half = (w - gap) / 2;
    int n = 0;
    for (const Item& item : items) {
        const float bx = x + static_cast<float>(n % 2) * (half + gap);
        button({bx, y, half, u * 2.0f}, item.label, false, [this, a = item.action] { perform(a); });
        // The row advances after the right-hand button, the one with odd n. The nine items end on
        // a left-hand button, so the check after the loop adds the height of that last,
        // half-filled row.
        if (n % 2 == 1) {
            y += u * 2.5f;
        }
        ++n;
    }
    if (n % 2 == 1) {
        y += u * 2.5f;
    }
    y += u * 0.4f;
    for (const Armed& a : m_armed) {
        text(x, y, fit(a.name + " is set until " + sdkName(a.id) + " answers a load", u * 0.85f, w),
             u * 0.85f, kGold);
        y += u * 1.1f;
    }
    if (const AdTrace* t = AdTrace::active()) {
        for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded}) {
            if (t->testLoadPending(f)) {
                text(x, y, std::string("a test ") + adFormatName(f) + " is loading", u * 0.85f, kGold);
                y += u * 1.1f;
            }
        }
    }
    return y;
}

AdInspector& installAdInspector(Runtime& rt) {
    // Calling this again returns the inspector already in the runtime, so there are not two of
    // them taking input and drawing.
    if (AdInspector* i = rt.findSystem<AdInspector>()) {
        return *i;
    }
    return rt.addSystem<AdInspector>(rt);
}

} // namespace sk
