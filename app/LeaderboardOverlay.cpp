/*
 * Runs the leaderboard as a modal screen over a paused runtime. In the Input stage, onStage() sees
 * that the activity wants the board, saves the game's picture, pauses the runtime and asks the
 * service, if it is on, for fresh scores. From then on onPausedFrame() handles input first and
 * then paints the whole board again. Painting and hit-testing use the same rectangle methods,
 * derived from layout(), so a button reacts where it is drawn. Scores are not kept here: draw()
 * asks for them in each frame, so an answer shows as soon as it is in. Closing clears m_paused at
 * once but releases the runtime at the next Input stage.
 */
#include "app/LeaderboardOverlay.h"

#include "platform/input/TextEntry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <string>

namespace sk::app {

namespace {

// Handed to TextEntry when editing starts. The hint at the end of draw() spells out the same 16,
// so the two have to change together.
constexpr size_t kNameLimit = 16;

const Color kGold{1.0f, 0.82f, 0.25f, 1};
const Color kCard{0.12f, 0.16f, 0.32f, 0.96f};
const Color kRowTint{0.18f, 0.23f, 0.42f, 1};
const Color kMeTint{0.55f, 0.42f, 0.08f, 1};
const Color kMuted{0.75f, 0.8f, 0.95f, 1};
const Color kOffline{1.0f, 0.55f, 0.35f, 1};

const char* tabLabel(BoardPeriod p) {
    switch (p) {
    case BoardPeriod::Today:
        return "TODAY";
    case BoardPeriod::ThisWeek:
        return "THIS WEEK";
    // Leaves the switch for the return below, which also covers a value outside the enum. With no
    // default label, a compiler can still warn about a period added later.
    case BoardPeriod::AllTime:
        break;
    }
    return "ALL TIME";
}

} // namespace

// Looks nothing up yet: the render system, service, activity and text entry are found when they
// are needed, so they may be installed after this object is made.
LeaderboardOverlay::LeaderboardOverlay(Runtime& rt) : m_rt(rt) {}

// Gives null both when there is no service and when it is switched off, so callers need one check.
// Consent is a separate question that they ask themselves.
GameService* LeaderboardOverlay::service() const {
    GameService* s = m_rt.findSystem<GameService>();
    return s && s->enabled() ? s : nullptr;
}

// The order of the checks decides. Missing consent hides even a loaded board, and a loaded board
// is shown even without an account. Only a board that is neither ready nor failed, for a player
// who has an account, counts as loading.
LeaderboardOverlay::Mode LeaderboardOverlay::mode() const {
    GameService* s = service();
    if (!s || !s->consented()) {
        return Mode::Offline;
    }
    const BoardView& view = s->board(m_tab);
    if (view.state == BoardView::State::Ready) {
        return Mode::Online;
    }
    if (view.state == BoardView::State::Failed || !s->hasAccount()) {
        // Without an account yet (signing in, or the service out of reach) the device's board stands in.
        return Mode::Offline;
    }
    return Mode::Loading;
}

// Layout: one column as wide as a 9:16 portrait screen fits, so the board reads the same on any
// phone and in a landscape window; everything is measured in units of a twentieth of it.
LeaderboardOverlay::Layout LeaderboardOverlay::layout() const {
    Layout l;
    const Vec2 screen = m_rt.screenSize();
    l.W = screen.x;
    l.H = screen.y;
    // The tighter side wins: 1080 x 1920 gives a column of 1080 and a unit of 54, while 1920 x
    // 1080 gives 607.5 and 30.375, with the card centred across the window.
    const float column = std::min(l.W, l.H * 9.f / 16.f);
    l.unit = column / 20.f;
    l.width = column * 0.92f;
    l.left = (l.W - l.width) / 2;
    const float content = l.unit * 27.5f;
    // The column is at most 9/16 of the height, so the screen is at least 35.5 units high and the
    // 27.5 units leave room above and below.
    l.top = std::max(l.unit * 0.5f, (l.H - content) / 2);
    l.tabsY = l.top + l.unit * 2.4f;
    l.listY = l.tabsY + l.unit * 2.6f;
    l.rowH = l.unit * 1.22f;
    // Room for 16 rows: ten top places, one row's height for the dots, and five rows around the
    // player.
    l.nameY = l.listY + l.rowH * 16.f + l.unit * 0.4f;
    l.footY = l.nameY + l.unit * 3.4f;
    return l;
}

Rect LeaderboardOverlay::tabRect(BoardPeriod period) const {
    const Layout l = layout();
    const float gap = l.unit * 0.3f;
    // The card is 18.4 units wide. Less half a unit at each side and two gaps of 0.3, that leaves
    // 16.8, or 5.6 units a tab.
    const float w = (l.width - l.unit - 2 * gap) / 3;
    // The enum's numeric value is the tab's place from the left, so the values must stay 0, 1 and
    // 2, and reordering them moves the tabs.
    const float i = static_cast<float>(static_cast<int>(period));
    return {l.left + l.unit * 0.5f + i * (w + gap), l.tabsY, w, l.unit * 1.8f};
}

Rect LeaderboardOverlay::nameButtonRect() const {
    const Layout l = layout();
    const float w = l.unit * 6.2f;
    return {l.left + l.width - l.unit * 0.5f - w, l.nameY + l.unit * 0.2f, w, l.unit * 1.8f};
}

Rect LeaderboardOverlay::saveButtonRect() const {
    Rect r = nameButtonRect();
    // SAVE and CANCEL share the place of the name button: 6.2 / 2 - 0.1 makes each 3 units wide,
    // and with the 0.2 between them they fill the 6.2 exactly.
    r.width = r.width / 2 - layout().unit * 0.1f;
    return r;
}

Rect LeaderboardOverlay::cancelButtonRect() const {
    Rect r = saveButtonRect();
    r.x += r.width + layout().unit * 0.2f;
    return r;
}

void LeaderboardOverlay::onStage(FrameStage stage) {
    if (stage != FrameStage::Input) {
        return;
    }
    // Comes before the opening check, which gives up while the runtime is paused: a board asked
    // for again in the meantime can then open in this same frame.
    if (m_resumeNext) {
        m_resumeNext = false;
        m_rt.setPaused(false);
    }
    DesktopActivity* activity = m_rt.findService<DesktopActivity>();
    if (!activity || !activity->leaderboardShowing() || m_paused || m_rt.paused()) {
        return;
    }
    // Keep the game's picture to draw the board over in every paused frame.
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (m_render) {
        const Framebuffer& fb = m_render->frame();
        // One 32-bit value per pixel. draw() compares this count with the framebuffer's to tell
        // whether the picture still fits.
        m_under.assign(fb.pixels(), fb.pixels() + static_cast<size_t>(fb.width()) * fb.height());
    }
    m_paused = true;
    m_armed = false;
    m_rt.setPaused(true);
    const auto entries = activity->leaderboardEntries();
    // The service is asked about the board named by the device's first entry.
    m_board = entries.empty() ? kBoard : entries.front().board;
    open();
}

void LeaderboardOverlay::open() {
    m_nameMessage.clear();
    if (GameService* s = service()) {
        // Opening the board is a good moment to try the service again.
        s->signIn();
        // All three periods are requested at once, so a tab may have its scores before it is
        // tapped. m_tab is left alone: the board reopens on the tab last chosen.
        for (BoardPeriod p : kBoardPeriods) {
            s->refreshBoard(m_board, p);
        }
    }
}

void LeaderboardOverlay::select(BoardPeriod period) {
    m_tab = period;
    if (GameService* s = service()) {
        s->refreshBoard(m_board, period);
    }
}

void LeaderboardOverlay::onPausedFrame() {
    // The runtime may be paused by something else, such as the pause screen; then this overlay
    // neither reads input nor draws.
    if (!m_paused) {
        return;
    }
    handleInput(m_rt.findService<DesktopActivity>());
    // Checked again because handleInput() may just have closed the board.
    if (m_paused) {
        draw();
    }
}

void LeaderboardOverlay::handleInput(DesktopActivity* activity) {
    const InputState& in = m_rt.input();
    // The tap that opened the board may still be on its way up: only a press after it arms the taps.
    if (in.pointerPressed()) {
        m_armed = true;
    }
    // The pointer's y counts from the bottom and the rectangles' from the top: on a screen 1920
    // high, a pointer at 1900 is 20 from the top.
    const Vec2 tap{in.pointerPosition.x, m_rt.screenSize().y - in.pointerPosition.y};
    // Arming comes first, so a press and release within one frame still count as a tap.
    const bool tapped = m_armed && in.pointerReleased();
    TextEntry* entry = m_rt.findService<TextEntry>();
    GameService* s = service();

    if (entry && entry->state() != TextEntry::State::Idle) {
        const bool save =
            entry->state() == TextEntry::State::Submitted || (tapped && saveButtonRect().contains(tap));
        const bool cancel = entry->state() == TextEntry::State::Cancelled || in.keyUp(Key::Escape) ||
                            (tapped && cancelButtonRect().contains(tap));
        // Saving wins if both are asked for in one frame. Without a service the name has nowhere
        // to go, and the branch below just ends the editing.
        if (save && s) {
            const std::string name = entry->text();
            entry->stop();
            // Set before the call, so that a callback run from inside rename() has the last word
            // on both fields. Until it runs, the flag keeps the editor from being opened again.
            m_renaming = true;
            m_nameMessage = "Saving...";
            s->rename(name, [this](bool ok, const std::string& text) {
                m_renaming = false;
                m_nameMessage = ok ? "Name saved" : text;
            });
        } else if (cancel || save) {
            entry->stop();
        }
        return; // while the name is edited, nothing else on the board reacts
    }

    // The board also closes when the activity is gone or has stopped showing it by itself.
    bool closing = !activity || !activity->leaderboardShowing() || in.keyUp(Key::Escape);
    if (tapped && !closing) {
        bool onButton = false;
        if (s && s->consented()) {
            for (BoardPeriod p : kBoardPeriods) {
                if (tabRect(p).contains(tap)) {
                    select(p);
                    onButton = true;
                }
            }
            if (s->hasAccount() && nameButtonRect().contains(tap)) {
                // Counts as a button even if the editor cannot open because a rename is under way,
                // so the tap does not close the board.
                onButton = true;
                if (entry && !m_renaming) {
                    m_nameMessage.clear();
                    entry->start(s->playerName(), kNameLimit);
                }
            }
        }
        closing = !onButton;
    }
    if (closing) {
        if (activity) {
            activity->dismissLeaderboard();
        }
        if (entry) {
            entry->stop();
        }
        // The runtime stays paused for now; m_resumeNext makes onStage() release it.
        m_paused = false;
        m_resumeNext = true;
    }
}

void LeaderboardOverlay::drawButton(const Rect& r, const std::string& text, bool lit) {
    const Layout l = layout();
    ImageDraw face;
    face.dest = r;
    face.tint = lit ? kGold : kRowTint;
    m_raster.drawImage(face);
    TextDraw t;
    t.anchor = TextAnchor::MiddleCenter;
    t.bold = true;
    t.text = text;
    t.pixelSize = l.unit * 0.72f;
    t.position = {r.x + r.width / 2, r.y + r.height / 2};
    t.color = lit ? Color{0.1f, 0.1f, 0.2f, 1} : Color::white();
    m_raster.drawText(t);
}

void LeaderboardOverlay::drawRow(const Layout& l, float y, const BoardEntry& e) {
    ImageDraw band;
    band.dest = {l.left + l.unit * 0.5f, y, l.width - l.unit, l.rowH * 0.9f};
    band.tint = e.me ? kMeTint : kRowTint;
    m_raster.drawImage(band);
    TextDraw t;
    t.pixelSize = l.unit * 0.72f;
    t.color = e.me ? kGold : Color::white();
    t.bold = e.me;
    // The band is 0.9 of a row high, so 0.45 is its middle; the remaining tenth is the gap to the
    // next row.
    const float mid = y + l.rowH * 0.45f;
    const std::string rank = std::to_string(e.rank);
    // A rank of 0 leaves the column blank, and the name starts at the same x either way.
    if (e.rank > 0) {
        t.anchor = TextAnchor::MiddleRight;
        t.text = rank;
        t.position = {l.left + l.unit * 2.6f, mid};
        m_raster.drawText(t);
    }
    t.anchor = TextAnchor::MiddleLeft;
    t.text = e.name;
    t.position = {l.left + l.unit * 3.2f, mid};
    m_raster.drawText(t);
    const std::string score = std::to_string(e.score);
    t.anchor = TextAnchor::MiddleRight;
    t.text = score;
    t.position = {l.left + l.width - l.unit * 1.0f, mid};
    m_raster.drawText(t);
}

void LeaderboardOverlay::draw() {
    if (!m_render) {
        m_render = m_rt.findSystem<RenderSystem>();
    }
    if (!m_render || !m_render->drawingEnabled()) {
        return;
    }
    DesktopActivity* activity = m_rt.findService<DesktopActivity>();
    Framebuffer& fb = m_render->framebuffer();
    // The dimming and the card are translucent, so each frame starts from the saved picture rather
    // than from the last board drawn. A framebuffer of another size skips the copy.
    if (m_under.size() == static_cast<size_t>(fb.width()) * fb.height()) {
        std::copy(m_under.begin(), m_under.end(), fb.pixels());
    }
    m_raster.setTarget(&fb);
    m_raster.setFonts(&m_render->fonts());
    const Layout l = layout();
    GameService* s = service();
    // Asked once, so tabs, list and footer agree within the frame. The variable hides the method
    // of the same name, hence the this->.
    const Mode mode = this->mode();

    ImageDraw dim;
    dim.dest = {0, 0, l.W, l.H};
    dim.tint = {0.02f, 0.03f, 0.08f, 0.78f};
    m_raster.drawImage(dim);
    ImageDraw card;
    card.dest = {l.left, l.top, l.width, l.footY + l.unit * 1.6f - l.top};
    card.tint = kCard;
    m_raster.drawImage(card);

    // One TextDraw serves the rest of the method. Anchor, weight, size and colour carry over from
    // block to block, so each block sets whatever it needs changed.
    TextDraw t;
    t.anchor = TextAnchor::UpperCenter;
    t.bold = true;
    t.text = "LEADERBOARD";
    t.pixelSize = l.unit * 1.4f;
    t.position = {l.W * 0.5f, l.top + l.unit * 0.5f};
    t.color = kGold;
    m_raster.drawText(t);

    const bool tabs = s && s->consented() && mode != Mode::Offline;
    if (tabs) {
        for (BoardPeriod p : kBoardPeriods) {
            drawButton(tabRect(p), tabLabel(p), p == m_tab);
        }
    }

    float y = l.listY;
    t.bold = false;
    t.pixelSize = l.unit * 0.8f;
    if (mode == Mode::Online) {
        // Online implies that service() gave a service, so s is not null here.
        const BoardView& view = s->board(m_tab);
        for (const BoardEntry& e : view.top) {
            drawRow(l, y, e);
            y += l.rowH;
        }
        if (view.top.empty()) {
            t.anchor = TextAnchor::UpperCenter;
            t.color = Color::white();
            t.text = "No scores yet";
            t.position = {l.W * 0.5f, y + l.unit};
            m_raster.drawText(t);
        }
        // The player's neighbourhood, when it is not already among the top rows.
        const bool inTop =
            std::any_of(view.top.begin(), view.top.end(), [](const BoardEntry& e) { return e.me; });
        if (!inTop && !view.around.empty()) {
            // A fixed place, however many top rows there are: ten rows end at 10, the dots are
            // centred on 10.4, and the rows around the player start at 11 and, being five at most,
            // end by 16.
            y = l.listY + l.rowH * 10.4f;
            t.anchor = TextAnchor::MiddleCenter;
            t.color = kMuted;
            t.text = "...";
            t.position = {l.W * 0.5f, y};
            m_raster.drawText(t);
            y += l.rowH * 0.6f;
            for (const BoardEntry& e : view.around) {
                drawRow(l, y, e);
                y += l.rowH;
            }
        }
    } else if (mode == Mode::Loading) {
        t.anchor = TextAnchor::UpperCenter;
        t.color = kMuted;
        t.text = "Loading...";
        t.position = {l.W * 0.5f, y + l.unit};
        m_raster.drawText(t);
    } else {
        // Offline: the device's own board, and why.
        t.anchor = TextAnchor::UpperCenter;
        t.bold = true;
        t.color = kOffline;
        t.text = "OFFLINE";
        t.position = {l.W * 0.5f, l.tabsY};
        m_raster.drawText(t);
        t.bold = false;
        t.pixelSize = l.unit * 0.62f;
        t.color = kMuted;
        t.text = "Showing the best scores on this device";
        t.position = {l.W * 0.5f, l.tabsY + l.unit * 1.2f};
        m_raster.drawText(t);
        t.pixelSize = l.unit * 0.8f;
        // decltype names the list's type without making the call, so a missing activity simply
        // gives an empty list.
        const auto entries =
            activity ? activity->leaderboardEntries() : decltype(activity->leaderboardEntries()){};
        if (entries.empty()) {
            t.color = Color::white();
            t.text = "No scores yet";
            t.position = {l.W * 0.5f, y + l.unit};
            m_raster.drawText(t);
        }
        for (const auto& e : entries) {
            // Rank 0 keeps the rank column empty, and the board's own name stands where a player's
            // name would.
            drawRow(l, y, BoardEntry{0, e.board, e.score, 0, {}, true});
            y += l.rowH;
        }
    }

    // The player's name and its button.
    t.anchor = TextAnchor::MiddleLeft;
    t.pixelSize = l.unit * 0.72f;
    const float nameMid = l.nameY + l.unit * 1.1f;
    TextEntry* entry = m_rt.findService<TextEntry>();
    if (s && s->hasAccount() && entry && entry->active()) {
        ImageDraw field;
        // Starts half a unit inside the card and ends 0.3 units before SAVE: 10.9 units wide.
        field.dest = {l.left + l.unit * 0.5f, l.nameY + l.unit * 0.2f,
                      saveButtonRect().x - l.left - l.unit * 0.8f, l.unit * 1.8f};
        field.tint = {0.95f, 0.95f, 1.0f, 1};
        m_raster.drawImage(field);
        // The bar is a caret for display only; the text that gets saved does not contain it.
        const std::string shown = entry->text() + "|";
        t.text = shown;
        t.color = {0.1f, 0.1f, 0.2f, 1};
        t.position = {field.dest.x + l.unit * 0.3f, nameMid};
        m_raster.drawText(t);
        drawButton(saveButtonRect(), "SAVE", true);
        drawButton(cancelButtonRect(), "CANCEL", false);
    } else if (s && s->hasAccount()) {
        const std::string you = "You: " + s->playerName();
        t.text = you;
        t.color = Color::white();
        t.position = {l.left + l.unit * 0.7f, nameMid};
        m_raster.drawText(t);
        // The same condition as in handleInput(), so the button is shown only where it can be
        // tapped. The name itself needs just an account.
        if (s->consented()) {
            drawButton(nameButtonRect(), "CHANGE NAME", false);
        }
    } else {
        t.text = !s ? "Online play is off" : s->signingIn() ? "Signing in..." : "Not signed in yet";
        t.color = kMuted;
        t.position = {l.left + l.unit * 0.7f, nameMid};
        m_raster.drawText(t);
    }
    t.anchor = TextAnchor::UpperCenter;
    t.pixelSize = l.unit * 0.6f;
    // Both messages use the same line, so the outcome of a rename hides the service's error, which
    // is cut to 60 characters to keep it short.
    if (!m_nameMessage.empty()) {
        t.text = m_nameMessage;
        t.color = kMuted;
        t.position = {l.W * 0.5f, l.nameY + l.unit * 2.2f};
        m_raster.drawText(t);
    } else if (mode == Mode::Offline && s && !s->lastError().empty()) {
        const std::string why = "(" + s->lastError().substr(0, 60) + ")";
        t.text = why;
        t.color = kMuted;
        t.position = {l.W * 0.5f, l.nameY + l.unit * 2.2f};
        m_raster.drawText(t);
    }
    t.text = entry && entry->active() ? "Type a name of 1 to 16 characters"
                                      : (tabs ? "Tap outside the buttons to close" : "Tap to close");
    t.color = kMuted;
    t.position = {l.W * 0.5f, l.footY};
    m_raster.drawText(t);
}

} // namespace sk::app
