/*
 * Keeps a player account, a queue of runs to submit and views of the boards in step with a web
 * service, without blocking a frame. Public calls check their input, then queue work or start a
 * request; update, run at the input stage, first hands finished requests to handle and then starts
 * what is due. Account, queue and sent run ids are written to the preference store when they
 * change and read back by the constructor. Failures push back the next sign-in or submission, and
 * a reached service clears those delays. Sign-in and submissions also wait for the consent.
 */
#include "platform/services/GameService.h"

#include "platform/core/SettingRegistry.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingText("service.base-url", "",
                    "the game service's address (http or https); none: the device board only"),
    sk::settingDecimal("service.retry-seconds", "2", 0, 86400,
                       "seconds before a failed call to the game service is first tried again"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

namespace {

using nlohmann::json;

// How many run ids markSent remembers; submit refuses a run whose id is among them.
constexpr size_t kSentKept = 32;
// The most times one submission is asked about before its verdict is given up.
constexpr int kMaxStatusChecks = 8;

// Takes exactly `length` digits in either case. Account ids, secrets and run ids pass through here
// before they are stored or sent.
bool isHex(const std::string& s, size_t length) {
    return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

/// A text from the service, fit for one log line: control characters dropped, at most 160 bytes.
std::string printable(const std::string& text) {
    std::string out;
    // Bytes from 0x80 up are kept, so UTF-8 text passes through unchanged unless it is cut.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            out += c;
        }
        if (out.size() >= 160) {
            out += "...";
            break;
        }
    }
    return out;
}

json parseObject(const std::string& body) {
    // With exceptions switched off a malformed body gives a discarded value, which is no object
    // and so becomes null. Callers need no try block: the field readers below treat null as having
    // no fields.
    json doc = json::parse(body, nullptr, false);
    return doc.is_object() ? doc : json();
}

std::string textField(const json& doc, const char* name) {
    if (!doc.is_object()) {
        return {};
    }
    const auto it = doc.find(name);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<int64_t> intField(const json& doc, const char* name) {
    if (!doc.is_object()) {
        return std::nullopt;
    }
    const auto it = doc.find(name);
    // A number written with a fraction, such as 3.0, is not an integer to the parser and counts as
    // missing.
    if (it == doc.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int64_t>();
}

/// One board row; nullopt when a field is missing or of the wrong type.
std::optional<BoardEntry> readEntry(const json& e) {
    const auto rank = intField(e, "rank");
    const auto score = intField(e, "score");
    // The upper bound on the rank makes the cast to int below fit. If `e` is not an object,
    // intField has already given nullopt, so the test ends before contains and the index are
    // reached.
    if (!rank || !score || *rank < 1 || *rank > 100000000 || !e.contains("name") || !e["name"].is_string()) {
        return std::nullopt;
    }
    BoardEntry out;
    out.rank = static_cast<int>(*rank);
    out.score = *score;
    // A hostile or broken service cannot make a row longer than a name may be, or draw control codes.
    out.name = validPlayerName(e["name"].get<std::string>()).value_or("?");
    out.frames = intField(e, "frames").value_or(0);
    out.date = printable(textField(e, "date")).substr(0, 40);
    const auto me = e.find("me");
    out.me = me != e.end() && me->is_boolean() && me->get<bool>();
    return out;
}

/// The rows of a board reply (at most `limit`); nullopt when the reply is not one.
std::optional<std::vector<BoardEntry>> readEntries(const json& doc, size_t limit) {
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
        return std::nullopt;
    }
    std::vector<BoardEntry> out;
    for (const json& e : doc["entries"]) {
        auto entry = readEntry(e);
        // One unreadable row refuses the whole reply, also when it lies past `limit`: rows beyond
        // the limit are checked but not kept.
        if (!entry) {
            return std::nullopt;
        }
        if (out.size() < limit) {
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

/// Decodes one UTF-8 code point at `i`; false on a malformed, overlong or surrogate sequence.
bool nextCodePoint(const std::string& s, size_t& i, char32_t& cp) {
    // The first byte gives the sequence length and the top bits, and each further byte adds six
    // bits. C3 A9 starts with 3 and one extra byte, then (3 << 6) | 0x29 gives 0xE9. `i` moves on
    // only when the whole sequence is good.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // The last byte of the sequence must lie inside the text, or the loop below would read past
    // its end.
    if (i + static_cast<size_t>(extra) >= s.size()) {
        return extra == 0 ? i < s.size() : false;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = byte(i + static_cast<size_t>(k));
        if ((d & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    // The least value that needs 0, 1, 2 or 3 extra bytes. C0 80 decodes to 0, which is below
    // 0x80, so this overlong form is refused.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    i += static_cast<size_t>(extra) + 1;
    return true;
}

/// Control, format (zero-width, bidirectional) and other characters that show nothing or hide others.
bool invisible(char32_t cp) {
    // The ranges take in the zero-width joiner and the variation selectors, so an emoji built with
    // them is refused in a name, while a plain one passes. Private use characters count as well,
    // since they have no agreed look.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x34F || cp == 0x61C ||
           (cp >= 0x115F && cp <= 0x1160) || (cp >= 0x17B4 && cp <= 0x17B5) ||
           (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3164 ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF0 && cp <= 0xFFFB) ||
           (cp >= 0xE0000 && cp <= 0xE0FFF) || (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

bool whiteSpace(char32_t cp) {
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

} // namespace

const char* periodParameter(BoardPeriod period) {
    switch (period) {
    case BoardPeriod::Today:
        return "day";
    case BoardPeriod::ThisWeek:
        return "week";
    case BoardPeriod::AllTime:
        break;
    }
    // Serves AllTime and also a value outside the enumeration.
    return "all";
}

// Gives the name without white space at its ends, or nullopt with the reason in `why` when that is
// not null. It is used both for what the player types and for names that come from the service or
// the store, so m_name is either empty or has passed these rules.
std::optional<std::string> validPlayerName(const std::string& name, std::string* why) {
    const auto fail = [&](const char* reason) -> std::optional<std::string> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    // Decode it all first: the trim works on code points, and a broken byte anywhere refuses the name.
    std::vector<std::pair<size_t, char32_t>> points; // byte offset, code point
    for (size_t i = 0; i < name.size();) {
        const size_t at = i;
        char32_t cp = 0;
        if (!nextCodePoint(name, i, cp)) {
            return fail("the name is not valid UTF-8");
        }
        points.emplace_back(at, cp);
    }
    size_t first = 0, last = points.size();
    while (first < last && whiteSpace(points[first].second)) {
        ++first;
    }
    while (last > first && whiteSpace(points[last - 1].second)) {
        --last;
    }
    if (first == last) {
        return fail("the name is empty");
    }
    // The limit counts code points, not bytes or what the eye sees as one character: a letter
    // followed by a combining accent counts as two.
    if (last - first > 16) {
        return fail("the name is longer than 16 characters");
    }
    for (size_t k = first; k < last; ++k) {
        // Inside the name only the plain space is allowed as white space; a tab or a no-break
        // space there refuses the name, though at the ends it is merely trimmed.
        if (invisible(points[k].second) || (whiteSpace(points[k].second) && points[k].second != ' ')) {
            return fail("the name holds a control or invisible character");
        }
    }
    const size_t begin = points[first].first;
    // The end is the byte where the first trimmed code point starts, or the end of the text when
    // nothing was trimmed there. For " Ana " the offsets are 1 and 4, so three bytes are kept.
    const size_t end = last < points.size() ? points[last].first : name.size();
    return name.substr(begin, end - begin);
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One or two bytes are left over and are filled up with zero bits. The single byte 0x4D gives
    // the indices 19 and 16, so "TQ=="; with two bytes the third character carries data and only
    // one '=' follows.
    if (i < bytes.size()) {
        const uint32_t v =
            (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Set-up ---------------------------------------------------------------------------------------------

GameService::GameService(Runtime& rt) : m_rt(rt) {
    std::string base = rt.settings().get("service.base-url");
    // The request paths begin with a slash, so slashes at the end of the base would be doubled.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    // Without "://" find gives npos and the whole text is taken as the scheme. That is why the
    // test below looks for the separator again: "https" alone would otherwise pass. The lower-case
    // copy serves only the comparison.
    std::string scheme = base.substr(0, base.find("://"));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!base.empty() && ((scheme != "http" && scheme != "https") || base.find("://") == std::string::npos)) {
        rt.log().write("service: service.base-url must be an http or https address; the game stays offline");
        base.clear();
    }
    m_base = base;
    const double retry = rt.settings().getDouble("service.retry-seconds");
    // A first delay of zero or less, or above the backoff limit, is replaced by the setting's
    // declared default, because doubling a delay of zero would never make it longer.
    m_retrySeconds = retry > 0 && retry <= kMaxBackoffSeconds
                         ? retry
                         : Settings::readDouble(Settings::defaultOf("service.retry-seconds")).value_or(2.0);
    loadAccount();
    loadQueue();
}

GameService::~GameService() {
    // Requests still under way are cancelled. Their outcomes are read only in update, so none is
    // handled from here.
    for (Pending& p : m_pending) {
        p.request->cancel();
    }
}

// May be null when no store is registered. The load and save methods here check for that, and the
// game then keeps account and queue in memory only.
PreferenceStore* GameService::prefs() const {
    return m_rt.findService<PreferenceStore>();
}

// Seconds from an arbitrary start, good only for comparing with other values from here. The steady
// clock keeps retry times in place when the system time is changed; m_now, when set, takes its
// place.
double GameService::now() const {
    if (m_now) {
        return m_now();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool GameService::signingIn() const {
    return std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& p) {
        return p.kind == Kind::CreatePlayer || p.kind == Kind::ReadMe;
    });
}

size_t GameService::inFlight() const {
    return m_pending.size();
}

void GameService::loadAccount() {
    PreferenceStore* store = prefs();
    if (!store) {
        return;
    }
    const std::string id = store->GetString(kPlayerIdKey);
    const std::string secret = store->GetString(kSecretKey);
    // Neither part stored means there is no account yet, which is no error. One part without the
    // other, or one of the wrong shape, is logged and leaves the game without an account, so
    // update makes a new one when it is needed.
    if (id.empty() && secret.empty()) {
        return;
    }
    if (!isHex(id, 32) || !isHex(secret, 64)) {
        m_rt.log().write("service: the stored account is unreadable; a new one is made at the next sign-in");
        return;
    }
    m_playerId = id;
    m_secret = secret;
    // The stored name goes through the same rules as a typed one; if it fails, the account is
    // still used and only the name is left empty.
    m_name = validPlayerName(store->GetString(kNameKey)).value_or("");
}

void GameService::saveAccount() {
    if (PreferenceStore* store = prefs()) {
        store->SetString(kPlayerIdKey, m_playerId);
        store->SetString(kSecretKey, m_secret);
        store->SetString(kNameKey, m_name);
    }
}

void GameService::loadQueue() {
    PreferenceStore* store = prefs();
    if (!store) {
        return;
    }
    const std::string stored = store->GetString(kQueueKey);
    if (!stored.empty()) {
        const json doc = json::parse(stored, nullptr, false);
        if (!doc.is_array()) {
            m_rt.log().write("service: the stored submission queue is unreadable; it starts empty");
        } else {
            for (const json& e : doc) {
                // A missing or mistyped score becomes -1 and a missing text becomes empty, so the
                // one test below catches these cases. A bad entry is skipped and the others are
                // kept in their order.
                Queued q{textField(e, "board"), textField(e, "run_id"), intField(e, "score").value_or(-1),
                         textField(e, "replay")};
                if (q.board.empty() || !isHex(q.runId, 32) || q.score < 0 || q.replayBase64.empty()) {
                    m_rt.log().write("service: skipping an unreadable queued submission");
                    continue;
                }
                m_queue.push_back(std::move(q));
            }
        }
    }
    // A list that cannot be parsed is passed over without a log line; the cost is only that an old
    // run id is no longer recognised.
    const json sent = json::parse(store->GetString(kSentKey), nullptr, false);
    if (sent.is_array()) {
        for (const json& e : sent) {
            if (e.is_string() && isHex(e.get<std::string>(), 32)) {
                m_sent.push_back(e.get<std::string>());
            }
        }
    }
}

// Writes the whole queue anew, in order. A method that changes m_queue must call this afterwards,
// or the next start loads the old list.
void GameService::saveQueue() {
    PreferenceStore* store = prefs();
    if (!store) {
        return;
    }
    json doc = json::array();
    for (const Queued& q : m_queue) {
        doc.push_back(
            {{"board", q.board}, {"run_id", q.runId}, {"score", q.score}, {"replay", q.replayBase64}});
    }
    store->SetString(kQueueKey, doc.dump());
}

void GameService::markSent(const std::string& runId) {
    if (std::find(m_sent.begin(), m_sent.end(), runId) == m_sent.end()) {
        m_sent.push_back(runId);
    }
    // New ids go to the end, so cutting from the front forgets the oldest: with 33 ids the first
    // one goes.
    if (m_sent.size() > kSentKept) {
        m_sent.erase(m_sent.begin(), m_sent.end() - static_cast<std::ptrdiff_t>(kSentKept));
    }
    if (PreferenceStore* store = prefs()) {
        store->SetString(kSentKey, json(m_sent).dump());
    }
}

// The emptied account is saved at once, so that the next start does not load the refused one.
// m_queue is left alone: waiting runs go out under the new account. With m_wantSignIn set and
// m_nextSignIn at zero the update that is handling the reply can already ask for a new player.
void GameService::dropAccount(const std::string& why) {
    m_rt.log().write("service: " + why + "; a new account is made");
    m_playerId.clear();
    m_secret.clear();
    m_name.clear();
    m_checkedAccount = false;
    saveAccount();
    m_wantSignIn = true;
    m_nextSignIn = 0;
}

// Requests -------------------------------------------------------------------------------------------

std::shared_ptr<HttpRequest> GameService::request(const std::string& method, const std::string& path,
                                                  const std::string* body, bool withAccount) {
    HttpHeaders headers{{"Accept", "application/json"}};
    if (body) {
        headers.emplace_back("Content-Type", "application/json");
    }
    // Asking for the account without having one is allowed: the request then goes out without the
    // header, as refreshBoard does for the top rows.
    if (withAccount && hasAccount()) {
        headers.emplace_back("Authorization", authorization());
    }
    return m_rt.system<HttpClient>().send(method, m_base + path, body, headers);
}

// The reference points into m_pending, so fill in the other fields before the next call to track,
// which may move the elements.
GameService::Pending& GameService::track(Kind kind, std::shared_ptr<HttpRequest> request) {
    Pending& p = m_pending.emplace_back();
    p.kind = kind;
    p.request = std::move(request);
    return p;
}

// Prefers the service's own error object: status 413 with the code "too_large" and the message
// "limit" reads "HTTP 413 too_large: limit". Without a code it falls back to the client's error
// text.
std::string GameService::describe(const HttpRequest& r) {
    const json doc = parseObject(r.body());
    if (doc.is_object() && doc.contains("error") && doc["error"].is_object()) {
        const std::string code = printable(textField(doc["error"], "code"));
        const std::string message = printable(textField(doc["error"], "message"));
        if (!code.empty()) {
            return "HTTP " + std::to_string(r.status()) + " " + code +
                   (message.empty() ? "" : ": " + message);
        }
    }
    return printable(r.errorText());
}

// Call this before dropAccount or before setting a new delay, as it wipes the last error and both
// retry times. The next failure starts again from m_retrySeconds.
void GameService::reached() {
    m_unreachable = false;
    m_lastError.clear();
    // The service answers again: whatever waited for it goes now.
    m_nextSubmit = 0;
    m_submitBackoff = 0;
    m_nextSignIn = 0;
    m_signInBackoff = 0;
}

// Records the failure and, when both pointers are given, books the next try. Board reads and
// renames pass null since they are not repeated by themselves. m_lastError is set here, so callers
// log it afterwards.
void GameService::missed(const HttpRequest& r, double* backoff, double* nextTry) {
    m_unreachable = true;
    m_lastError = describe(r);
    // The delay starts at m_retrySeconds and doubles up to the limit: from 2 it goes 2, 4, 8
    // seconds and so on.
    if (backoff && nextTry) {
        *backoff = *backoff <= 0 ? m_retrySeconds : std::min(*backoff * 2, kMaxBackoffSeconds);
        // A wait named by the service replaces the computed one for this try, capped by the same
        // limit. With a delay of 4 and a named wait of 30 the next try comes after 30 seconds,
        // while the stored delay stays 4 and doubles to 8 next time.
        const double wait = r.retryAfterSeconds() > 0
                                ? std::min(static_cast<double>(r.retryAfterSeconds()), kMaxBackoffSeconds)
                                : *backoff;
        *nextTry = now() + wait;
    }
}

// Only notes the wish; update sends the request once consent and retry time allow. The flag may
// stay set, since an account that exists and has been checked gives update nothing more to do for
// it.
void GameService::signIn() {
    m_wantSignIn = true;
}

// A refused name or a missing account calls `done` before this returns; otherwise `done` is called
// from handle in a later update. m_name changes only when the reply brings a readable name.
void GameService::rename(const std::string& name, std::function<void(bool, const std::string&)> done) {
    std::string why;
    const auto trimmed = validPlayerName(name, &why);
    if (!trimmed) {
        done(false, why);
        return;
    }
    if (!usable() || !hasAccount()) {
        done(false, enabled() ? "not signed in to the service" : "the game is offline");
        return;
    }
    const std::string body = json{{"name", *trimmed}}.dump();
    track(Kind::Rename, request("PUT", "/v1/players/me/name", &body, true)).done = std::move(done);
}

void GameService::refreshBoard(const std::string& board, BoardPeriod period) {
    const size_t i = static_cast<size_t>(period);
    BoardView& view = m_boards[i];
    if (!usable()) {
        view.state = BoardView::State::Failed;
        view.error = enabled() ? "no consent to reach the service" : "the game is offline";
        return;
    }
    // The serial marks the requests of this call. Replies to an earlier read of the same period
    // carry a lower one and are ignored by handle, so a slow old reply cannot overwrite newer
    // rows.
    ++m_boardSerial[i];
    view.state = BoardView::State::Loading;
    const std::string path = "/v1/boards/" + percentEncode(board);
    const std::string query = std::string("?period=") + periodParameter(period);
    Pending& top = track(Kind::Top, request("GET", path + "/top" + query + "&limit=10", nullptr, true));
    top.period = period;
    top.boardSerial = m_boardSerial[i];
    // The rows around the player need an account. With one, two requests run side by side and the
    // view is ready when both are in; without one, the rows of a former account are cleared and
    // the top alone decides.
    if (hasAccount()) {
        Pending& around =
            track(Kind::Around, request("GET", path + "/around" + query + "&n=2", nullptr, true));
        around.period = period;
        around.boardSerial = m_boardSerial[i];
    } else {
        view.around.clear();
        view.player.reset();
    }
}

// True means that the run was put in the queue, not that it was sent. The consent is not asked
// here: a run may wait in the queue until update is allowed to send it.
bool GameService::submit(const std::string& board, int64_t score, const std::string& runId,
                         std::vector<uint8_t> replay) {
    if (!enabled()) {
        return false;
    }
    if (!isHex(runId, 32) || board.empty() || score <= 0) {
        m_rt.log().write("service: not submitting a run without a run id, a board or a score");
        return false;
    }
    // The limit applies to the raw bytes; the base64 text kept in the queue is about a third
    // longer.
    if (replay.empty() || replay.size() > kMaxReplayBytes) {
        m_rt.log().write("service: the replay of run " + runId + " is " + std::to_string(replay.size()) +
                         " bytes (the service takes 1 to " + std::to_string(kMaxReplayBytes) +
                         "); not submitted");
        return false;
    }
    const auto sameRun = [&](const Queued& q) { return q.runId == runId; };
    // A run counts as known while it waits and, once taken by the service, for as long as m_sent
    // remembers it. A second call for it returns false without a log line.
    if (std::find(m_sent.begin(), m_sent.end(), runId) != m_sent.end() ||
        std::any_of(m_queue.begin(), m_queue.end(), sameRun)) {
        return false;
    }
    // A better run on the same board makes the lower ones still waiting pointless: the board keeps a
    // player's best. The one on its way out stays (its answer will come).
    const bool sending = std::any_of(m_pending.begin(), m_pending.end(),
                                     [](const Pending& p) { return p.kind == Kind::Submit; });
    // update sends the front entry and new runs join at the back, so while a submission is under
    // way index 0 is the one to spare. With 500 and 900 waiting on the board, a new 700 removes
    // the 500 and leaves the 900; an equal score is removed too.
    for (size_t i = sending ? 1 : 0; i < m_queue.size();) {
        if (m_queue[i].board == board && m_queue[i].score <= score) {
            m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    // Makes room for the new run before it is added, so the queue never grows past kMaxQueued.
    // While one is being sent the victim is index 1, which needs a kMaxQueued of at least 2.
    while (m_queue.size() >= kMaxQueued) {
        m_rt.log().write("service: the submission queue is full; dropping the oldest waiting run " +
                         m_queue[sending ? 1 : 0].runId);
        m_queue.erase(m_queue.begin() + (sending ? 1 : 0));
    }
    m_queue.push_back({board, runId, score, base64Encode(replay)});
    saveQueue();
    return true;
}

// Frames ---------------------------------------------------------------------------------------------

void GameService::onStage(FrameStage stage) {
    // One stage is picked so that update runs once per pass through the stages.
    if (stage == FrameStage::Input) {
        update();
    }
}

void GameService::update() {
    // Outcomes first, in the order the requests were made.
    for (size_t i = 0; i < m_pending.size();) {
        if (!m_pending[i].request->isDone()) {
            ++i;
            continue;
        }
        // The request leaves m_pending before it is handled. A rename's callback may start new
        // requests and so change the list, and the search for the other half of a board read must
        // not find this one. `i` stays, as the next element has moved into its place.
        Pending p = std::move(m_pending[i]);
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        handle(p);
    }
    if (!enabled()) {
        return;
    }
    // Most frames have nothing to send: they return here without asking the consent (a store read).
    const double t = now();
    // An account is worth a request only when signIn was called or a run is waiting; a game that
    // does neither never creates a player.
    const bool accountWork = m_wantSignIn || !m_queue.empty();
    const bool due =
        (accountWork && (!hasAccount() || !m_checkedAccount) && t >= m_nextSignIn) ||
        (!m_queue.empty() && t >= m_nextSubmit) ||
        std::any_of(m_checks.begin(), m_checks.end(), [t](const Check& c) { return t >= c.due; });
    if (!due) {
        return;
    }
    if (!consented()) {
        // Logged once per wait: the flag is cleared below as soon as consent is there.
        if (!m_loggedNoConsent && (m_wantSignIn || !m_queue.empty())) {
            m_rt.log().write("service: waiting for the privacy consent before reaching the service");
            m_loggedNoConsent = true;
        }
        return;
    }
    m_loggedNoConsent = false;
    // Taken before a ReadMe may be started below, so a submission can leave in the same update as
    // that check. In later frames the answer is awaited first.
    const bool busySigningIn = signingIn();
    if (!busySigningIn && t >= m_nextSignIn) {
        if (!hasAccount() && (m_wantSignIn || !m_queue.empty())) {
            static const std::string empty = "{}";
            track(Kind::CreatePlayer, request("POST", "/v1/players", &empty, false));
            // Nothing further can be sent without an account, so the rest waits for the reply.
            return;
        }
        // An account loaded from the store is checked once, to learn whether the service still
        // knows it and under what name.
        if (hasAccount() && !m_checkedAccount && (m_wantSignIn || !m_queue.empty())) {
            track(Kind::ReadMe, request("GET", "/v1/players/me", nullptr, true));
        }
    }
    if (!hasAccount() || busySigningIn) {
        return;
    }
    const bool submitting = std::any_of(m_pending.begin(), m_pending.end(),
                                        [](const Pending& p) { return p.kind == Kind::Submit; });
    // One submission at a time, from the front. The entry stays in the queue until handle has the
    // answer, so a run whose answer never came is sent again, also after a restart.
    if (!submitting && !m_queue.empty() && t >= m_nextSubmit) {
        const Queued& q = m_queue.front();
        const std::string body =
            json{{"run_id", q.runId}, {"score", q.score}, {"replay", q.replayBase64}}.dump();
        track(Kind::Submit,
              request("POST", "/v1/boards/" + percentEncode(q.board) + "/submissions", &body, true))
            .runId = q.runId;
        ++m_submissionsSent;
    }
    // A due check is taken off the list when its request goes out. If no verdict comes back,
    // handle adds it again with a later time and a higher count.
    for (size_t i = 0; i < m_checks.size();) {
        if (t < m_checks[i].due) {
            ++i;
            continue;
        }
        Pending& p =
            track(Kind::Status, request("GET", "/v1/submissions/" + percentEncode(m_checks[i].submissionId),
                                        nullptr, true));
        p.submissionId = m_checks[i].submissionId;
        p.checkTries = m_checks[i].tries;
        m_checks.erase(m_checks.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GameService::handle(Pending& p) {
    const HttpRequest& r = *p.request;
    const long status = r.status();
    // A status the service gives on purpose (not down, not overloaded): it was reached.
    const bool answered = !r.failed() || (status >= 400 && status < 500 && status != 408 && status != 429);
    const json doc = parseObject(r.body());
    // A cancelled request says nothing about the service, so no retry is booked and no state
    // changes; a rename's callback is not called either.
    if (r.errorText() == "cancelled" || r.errorText() == "client shut down") {
        return;
    }
    switch (p.kind) {
    case Kind::CreatePlayer: {
        const std::string id = textField(doc, "player_id");
        const std::string secret = textField(doc, "secret");
        // Both parts must have the right shape before either is kept, since loadAccount would
        // refuse a half-good pair at the next start.
        if (!r.failed() && isHex(id, 32) && isHex(secret, 64)) {
            reached();
            m_playerId = id;
            m_secret = secret;
            m_name = validPlayerName(textField(doc, "name")).value_or("");
            // An account just made needs no ReadMe.
            m_checkedAccount = true;
            saveAccount();
            m_rt.log().write("service: signed in as a new player \"" + m_name + "\"");
            return;
        }
        if (!r.failed()) {
            m_rt.log().write("service: the new account reply cannot be read; trying again later");
            // The call itself succeeded, so missed would find no error to describe. The same
            // doubling delay is booked by hand to keep an unreadable reply from being asked for
            // again in each frame.
            m_unreachable = true;
            m_lastError = "unreadable reply from the service";
            m_signInBackoff =
                m_signInBackoff <= 0 ? m_retrySeconds : std::min(m_signInBackoff * 2, kMaxBackoffSeconds);
            m_nextSignIn = now() + m_signInBackoff;
            return;
        }
        missed(r, &m_signInBackoff, &m_nextSignIn);
        m_rt.log().write("service: sign-in failed (" + m_lastError + "); trying again later");
        return;
    }
    case Kind::ReadMe:
        if (!r.failed() && doc.is_object()) {
            reached();
            m_checkedAccount = true;
            // An unusable name in the reply leaves the stored one in place, and the account still
            // counts as checked.
            if (auto name = validPlayerName(textField(doc, "name"))) {
                m_name = *name;
                saveAccount();
            }
            return;
        }
        // Only a 401 gives up the account. Other failures keep it, as the id and secret may still
        // be good.
        if (status == 401) {
            reached();
            dropAccount("the service does not know this game's account");
            return;
        }
        missed(r, &m_signInBackoff, &m_nextSignIn);
        // A refusal such as 404 ends the checks, for asking again would bring the same answer;
        // without an answer m_checkedAccount stays false and the check is repeated after the
        // delay.
        if (answered) {
            m_checkedAccount = true; // the account stands; the name stays as stored
        }
        return;
    case Kind::Rename: {
        if (!r.failed()) {
            reached();
            // The name is taken from the reply, not from what was sent, so the game shows what the
            // service stored.
            if (auto name = validPlayerName(textField(doc, "name"))) {
                m_name = *name;
                saveAccount();
                p.done(true, m_name);
            } else {
                p.done(false, "the service's answer cannot be read");
            }
            return;
        }
        if (answered) {
            reached();
        } else {
            missed(r, nullptr, nullptr);
        }
        const std::string message =
            doc.is_object() && doc.contains("error") ? printable(textField(doc["error"], "message")) : "";
        // The player sees the service's own message first, then the described error, then a fixed
        // text. The callback runs before a 401 drops the account, so it still finds the old state.
        p.done(false, message.empty() ? (answered ? describe(r) : "the service did not answer") : message);
        if (status == 401) {
            dropAccount("the service does not know this game's account");
        }
        return;
    }
    case Kind::Submit: {
        // Looked up by run id, and each use below allows for the run being gone from the queue.
        const auto front =
            std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& q) { return q.runId == p.runId; });
        const std::string submissionId = printable(textField(doc, "submission_id"));
        if (!r.failed() && (status == 200 || status == 201 || status == 202)) {
            reached();
            if (front != m_queue.end()) {
                m_queue.erase(front);
                saveQueue();
            }
            // Remembering the id once the run has left the queue keeps submit refusing it.
            markSent(p.runId);
            m_rt.log().write("service: run " + p.runId + " taken" +
                             (submissionId.empty() ? "" : " as submission " + submissionId));
            // The length test also keeps out an id that printable has cut at 160 bytes, which
            // would name no submission. The first check comes one second later.
            if (!submissionId.empty() && submissionId.size() <= 64) {
                m_checks.push_back({submissionId, 0, now() + 1.0});
            }
            return;
        }
        // The run stays queued and goes out again once the new account exists.
        if (status == 401) {
            reached();
            dropAccount("the service does not know this game's account");
            return;
        }
        if (answered && status != 0) {
            reached();
            // The service will never take this one (a bad replay, too large, a board it does not keep).
            m_rt.log().write("service: run " + p.runId + " refused (" + describe(r) + "); dropped");
            // Removing it lets the runs behind it move up; otherwise the same refusal would hold
            // up the queue. Its id is not put among the sent ones.
            if (front != m_queue.end()) {
                m_queue.erase(front);
                saveQueue();
            }
            return;
        }
        // The run keeps its place at the front, so those behind it wait for the same retry time.
        missed(r, &m_submitBackoff, &m_nextSubmit);
        m_rt.log().write("service: run " + p.runId + " not sent (" + m_lastError + "); kept for later");
        return;
    }
    case Kind::Status: {
        const std::string state = textField(doc, "state");
        if (!r.failed() && (state == "verified" || state == "refused")) {
            reached();
            const std::string reason = printable(textField(doc, "reason"));
            m_lastVerdict = state == "verified" ? "verified" : "refused: " + reason;
            m_rt.log().write("service: submission " + p.submissionId + " " + m_lastVerdict);
            return;
        }
        if (!r.failed()) {
            reached();
        }
        // Goes on while the verdict is open or the service did not answer; a plain refusal such as
        // 404 ends it. The waits after each reply are 2, 4, 8, 16, 32, 60 and 60 seconds, and
        // after the eighth check the submission is let go.
        if (p.checkTries + 1 < kMaxStatusChecks && (!answered || !r.failed())) {
            m_checks.push_back(
                {p.submissionId, p.checkTries + 1, now() + std::min(60.0, 2.0 * (1 << p.checkTries))});
        }
        return;
    }
    case Kind::Top:
    case Kind::Around: {
        const size_t i = static_cast<size_t>(p.period);
        if (p.boardSerial != m_boardSerial[i]) {
            return; // a newer read of this board is on its way
        }
        BoardView& view = m_boards[i];
        std::optional<std::vector<BoardEntry>> entries;
        if (!r.failed()) {
            // Ten rows match the limit asked for in refreshBoard; five are the player's row with
            // two on each side.
            entries = readEntries(doc, p.kind == Kind::Top ? 10 : 5);
        }
        if (!entries) {
            if (!r.failed()) {
                m_rt.log().write("service: the board reply cannot be read");
                m_unreachable = true;
                m_lastError = "unreadable reply from the service";
            } else if (status == 401 && p.kind == Kind::Around) {
                reached();
                dropAccount("the service does not know this game's account");
            } else {
                missed(r, nullptr, nullptr);
            }
            // One failed half fails the whole view, and the other half cannot make it ready again,
            // because that step below needs the Loading state.
            view.state = BoardView::State::Failed;
            // After a 401 reached has cleared the last error, so the text comes from the reply
            // itself.
            view.error = m_lastError.empty() ? describe(r) : m_lastError;
            return;
        }
        reached();
        if (p.kind == Kind::Top) {
            view.top = std::move(*entries);
        } else {
            view.around = std::move(*entries);
            view.player.reset();
            if (doc.contains("player") && doc["player"].is_object()) {
                json player = doc["player"];
                // readEntry refuses a row without a name, so the player's own row is given the
                // name known here before it is read.
                player["name"] = m_name.empty() ? "?" : m_name;
                view.player = readEntry(player);
            }
        }
        // This request has already left m_pending, so only the other half with the same serial can
        // be found. Whichever reply comes last makes the view ready.
        const bool otherPending = std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending& o) {
            return (o.kind == Kind::Top || o.kind == Kind::Around) && o.period == p.period &&
                   o.boardSerial == m_boardSerial[i];
        });
        if (!otherPending && view.state == BoardView::State::Loading) {
            view.state = BoardView::State::Ready;
        }
        return;
    }
    }
}

} // namespace sk
