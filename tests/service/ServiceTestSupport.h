#pragma once
// What the service tests share: a fresh database on either engine (a PostgreSQL server of the tests'
// own, started by postgres.sh), replay files of a small test format with a ReplayCheck that reads them,
// and a plain HTTP client.

#include "service/ReplayCheck.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sk::service::test {

/// A new, empty database on `engine` ("sqlite" or "postgres"): its address; nullopt with `skipReason`
/// set when that engine is not installed here, nullopt with it empty when the engine is there but
/// failed (a test fails then).
std::optional<std::string> freshDatabase(const std::string& engine, std::string& skipReason);

/// A folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

/// Test replays: a header line the service reads at once and a "played" score that verification finds,
/// so a test can make a run whose claimed score the run does not reproduce.
struct TestRun {
    std::string runId;
    std::int64_t score = 0;        ///< in the header: what the run claims
    std::int64_t playedScore = -1; ///< what playing it again gives (-1: the header's score)
    std::uint32_t frames = 600;
    std::uint32_t version = 7;
    std::size_t padding = 0; ///< extra bytes, for size limits
};
std::vector<std::uint8_t> makeReplay(const TestRun& run);
std::string randomRunId();

/// SetUp() of an engine-parameterised fixture: the database, or a skip/failure of the test.
#define SK_OPEN_TEST_DATABASE(engine, address)                                                               \
    do {                                                                                                     \
        std::string skip_;                                                                                   \
        auto db_ = ::sk::service::test::freshDatabase(engine, skip_);                                        \
        if (!db_) {                                                                                          \
            if (!skip_.empty()) {                                                                            \
                GTEST_SKIP() << "skipped: " << skip_;                                                        \
            }                                                                                                \
            FAIL() << "PostgreSQL is installed but the tests' server cannot be used";                        \
        }                                                                                                    \
        address = *db_;                                                                                      \
    } while (0)

class TestReplayCheck final : public ReplayCheck {
public:
    std::optional<ReplayFacts> readHeader(std::span<const std::uint8_t> bytes,
                                          std::string* error) const override;
    ReplayVerdict verify(std::span<const std::uint8_t> bytes, std::uint64_t frameBudget) const override;
    std::uint32_t simulationVersion() const override { return 7; }
};

struct HttpReply {
    int status = 0;                             ///< 0 when the exchange failed
    std::map<std::string, std::string> headers; ///< names in lower case
    std::string body;
};
/// `text` in gzip format (level 6).
std::string gzip(std::string_view text);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
HttpReply httpRequest(int port, const std::string& method, const std::string& target,
                      const std::string& body = {}, const std::string& authorization = {},
                      const std::string& forwardedFor = {}, const HttpHeaders& headers = {});

} // namespace sk::service::test
