#pragma once
// The game's client of the game service (accounts, leaderboards of verified runs), over the HTTP client:
// every request is made on the main thread and answered between frames, so nothing here waits on the
// network. It is a System, driven at FrameStage::Input (paused frames too).
//
// The service's address is the setting "service.base-url" (http or https; empty: the client is off and
// the game keeps its device board only). Nothing is sent before the consent check set by the front-end
// says yes, and it is asked again before every request, so a withdrawn consent stops the next one.
//
// The account is anonymous: the first sign-in makes one (a player id and a 256-bit secret), kept in the
// preference store under "service.player-id" and "service.secret" with the display name in
// "service.name". The secret goes out only in the Authorization header; it is never logged or shown.
//
// Submissions wait in the preference store ("service.queue": board, run id, score and the replay) until
// the service takes them (202 or, for a run id it already has, 200), so a submission survives a quit,
// a crash or a service that is down: the queue is sent at the next start, and retried with back-off
// (doubling from "service.retry-seconds", 2 s, up to 5 minutes, or what a 429's Retry-After says), at
// once whenever another request reaches the service. The run id is the idempotency key: a run is queued
// once ("service.sent" remembers the last run ids taken), and a resend after a lost answer is the same
// submission on the service's side. A submission the service refuses outright (400, 404, 409, 413, 422)
// is dropped with its reason in the log; afterwards the client asks for its verification and logs the
// outcome ("verified", or "refused" and the service's reason).
//
//   rt.system<GameService>().submit("Best Score", score, runId, replayBytes);

#include "platform/scene/Runtime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sk {

class HttpRequest;
class PreferenceStore;

/// The leaderboard periods the service keeps: all time, the UTC day, the ISO week.
enum class BoardPeriod { AllTime, Today, ThisWeek };
constexpr BoardPeriod kBoardPeriods[] = {BoardPeriod::AllTime, BoardPeriod::Today, BoardPeriod::ThisWeek};
/// "all", "day", "week": the period as the service's address names it.
const char* periodParameter(BoardPeriod period);

/// One row of a board.
struct BoardEntry {
    int rank = 0;
    std::string name;
    int64_t score = 0;
    int64_t frames = 0;
    std::string date; ///< ISO 8601 UTC, as the service gives it
    bool me = false;
};

/// A board as last read from the service.
struct BoardView {
    enum class State { Empty, Loading, Ready, Failed };
    State state = State::Empty;
    std::vector<BoardEntry> top;      ///< the best 10
    std::vector<BoardEntry> around;   ///< the player and the 2 above and below (empty without an account)
    std::optional<BoardEntry> player; ///< the player's own rank and best, when they have a score
    std::string error;                ///< why the last read failed
};

/// A name the service accepts: 1 to 16 code points of valid UTF-8 once trimmed of white space, none of
/// them a control or invisible character. Gives the trimmed name, or nullopt and the reason in `why`.
std::optional<std::string> validPlayerName(const std::string& name, std::string* why = nullptr);

/// Standard base64 with padding.
std::string base64Encode(const std::vector<uint8_t>& bytes);

class GameService : public System {
public:
    static constexpr const char* kPlayerIdKey = "service.player-id";
    static constexpr const char* kSecretKey = "service.secret";
    static constexpr const char* kNameKey = "service.name";
    static constexpr const char* kQueueKey = "service.queue";
    static constexpr const char* kSentKey = "service.sent";
    /// Queued submissions kept at most (a newer best on a board replaces the lower ones not yet sent).
    static constexpr size_t kMaxQueued = 8;
    /// The service takes replays of at most this many bytes.
    static constexpr size_t kMaxReplayBytes = 256 * 1024;
    static constexpr double kMaxBackoffSeconds = 300;

    /// Reads "service.base-url" and the stored account and queue from the runtime's preference store
    /// (without one, nothing is kept).
    explicit GameService(Runtime& rt);
    ~GameService() override;

    /// True when "service.base-url" names a service.
    bool enabled() const { return !m_base.empty(); }
    /// Asked before every request; until it is set, and whenever it says false, nothing is sent.
    void setConsentCheck(std::function<bool()> check) { m_consent = std::move(check); }
    bool consented() const { return m_consent && m_consent(); }
    /// The clock for back-off, in seconds (tests step it; by default the steady clock).
    void setClock(std::function<double()> now) { m_now = std::move(now); }

    // Account ---------------------------------------------------------------------------------------
    /// The game holds an account (made by an earlier sign-in).
    bool hasAccount() const { return !m_playerId.empty(); }
    /// A sign-in is under way (an account being made, or the stored one being checked).
    bool signingIn() const;
    /// True when the last request that should have reached the service did not (down, slow, 5xx, a
    /// reply that cannot be read); false again once one does.
    bool unreachable() const { return m_unreachable; }
    /// Why the last request failed, for the player ("offline" notes) and the log.
    const std::string& lastError() const { return m_lastError; }
    /// Makes the account if there is none, else reads the account's name; retried with back-off while
    /// the service does not answer.
    void signIn();
    /// signIn() was called in this session (the account may still be on its way, or out of reach).
    bool signInStarted() const { return m_wantSignIn; }
    const std::string& playerId() const { return m_playerId; }
    /// The service's address ("service.base-url" without a trailing slash); empty when the client is off.
    const std::string& baseUrl() const { return m_base; }
    /// The Authorization header's value for a request of another client of the service (the analytics
    /// uploader); empty without an account. The secret goes nowhere else.
    std::string authorization() const { return hasAccount() ? "Bearer " + m_playerId + "." + m_secret : ""; }
    /// The service refused the account (401) on another client's request: a new one is made.
    void accountRefused() {
        if (hasAccount()) {
            dropAccount("the service refused this game's account");
        }
    }
    const std::string& playerName() const { return m_name; }

    /// Asks the service to change the display name. `done` gets the outcome on a later frame: true and
    /// the name the service keeps, or false and a message for the player.
    void rename(const std::string& name, std::function<void(bool ok, const std::string& text)> done);

    // Boards ----------------------------------------------------------------------------------------
    /// Reads the top 10 of `board` in `period`, and the player's neighbourhood when there is an account.
    void refreshBoard(const std::string& board, BoardPeriod period);
    const BoardView& board(BoardPeriod period) const { return m_boards[static_cast<size_t>(period)]; }

    // Submissions -----------------------------------------------------------------------------------
    /// Queues the run that made `score` on `board` (its replay file, `runId` 32 hex characters). A run
    /// already queued or already taken is not queued again. False when nothing was queued (and why, in
    /// the log: a bad run id, an empty or oversized replay, the client is off).
    bool submit(const std::string& board, int64_t score, const std::string& runId,
                std::vector<uint8_t> replay);
    /// Submissions waiting for the service.
    size_t queued() const { return m_queue.size(); }
    /// Run ids the service has taken, oldest first (at most the last 32).
    const std::vector<std::string>& sentRuns() const { return m_sent; }
    /// Submissions that went out, whether or not the service answered (for tests).
    int submissionsSent() const { return m_submissionsSent; }
    /// The last verification outcome the service gave for one of our submissions ("verified",
    /// "refused: <reason>"), empty before.
    const std::string& lastVerdict() const { return m_lastVerdict; }

    /// Requests in flight.
    size_t inFlight() const;

    void onStage(FrameStage stage) override;

private:
    struct Queued {
        std::string board;
        std::string runId;
        int64_t score = 0;
        std::string replayBase64;
    };
    struct Check {
        std::string submissionId;
        int tries = 0;
        double due = 0;
    };
    enum class Kind { CreatePlayer, ReadMe, Rename, Submit, Status, Top, Around };
    struct Pending {
        Kind kind = Kind::ReadMe;
        std::shared_ptr<HttpRequest> request;
        BoardPeriod period = BoardPeriod::AllTime;
        std::string runId;
        std::string submissionId;
        int checkTries = 0;
        uint64_t boardSerial = 0;
        std::function<void(bool, const std::string&)> done;
    };

    double now() const;
    bool usable() const { return enabled() && consented(); }
    void update();
    std::shared_ptr<HttpRequest> request(const std::string& method, const std::string& path,
                                         const std::string* body, bool withAccount);
    Pending& track(Kind kind, std::shared_ptr<HttpRequest> request);
    void handle(Pending& p);
    void reached();
    void missed(const HttpRequest& r, double* backoff, double* nextTry);
    void dropAccount(const std::string& why);
    void loadAccount();
    void saveAccount();
    void loadQueue();
    void saveQueue();
    void markSent(const std::string& runId);
    static std::string describe(const HttpRequest& r);

    PreferenceStore* prefs() const;

    Runtime& m_rt;
    std::string m_base;
    std::function<bool()> m_consent;
    std::function<double()> m_now;
    double m_retrySeconds = 2;

    std::string m_playerId;
    std::string m_secret;
    std::string m_name;
    bool m_wantSignIn = false;
    bool m_checkedAccount = false; ///< the stored account's name was read this session
    double m_signInBackoff = 0, m_nextSignIn = 0;
    bool m_unreachable = false;
    std::string m_lastError;

    std::deque<Queued> m_queue;
    std::vector<std::string> m_sent;
    double m_submitBackoff = 0, m_nextSubmit = 0;
    int m_submissionsSent = 0;
    std::vector<Check> m_checks;
    std::string m_lastVerdict;

    BoardView m_boards[3];
    uint64_t m_boardSerial[3] = {0, 0, 0};
    std::vector<Pending> m_pending;
    bool m_loggedNoConsent = false;
};

} // namespace sk
