/*
 * Files finished runs in one folder under rising numbers and keeps a separate copy of the
 * highest-scoring one. add() either writes on the spot or queues the run for loop(), whose thread
 * starts with the first queued run; both ways end in write(). The mutex guards m_queue, m_busy and
 * m_stop, while the disk work runs outside it. Numbers, the oldest runs and the score to beat are
 * read back from the folder at each write, so they carry over between launches.
 */
#include "replay/ReplayStore.h"

#include "platform/core/PrivateFiles.h"
#include "replay/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace sk::replay {

namespace fs = std::filesystem;

namespace {

/// The number of a kept run's file name, or -1 for any other name.
long long runNumber(const std::string& name) {
    // The size test comes before substr, whose start would wrap for a name under nine characters.
    // A leftover ".tmp" file fails the suffix test, so it does not count as a run.
    if (name.rfind("run-", 0) != 0 || name.size() < 14 || name.substr(name.size() - 9) != ".skreplay") {
        return -1;
    }
    const std::size_t dash = name.find('-', 4);
    if (dash == std::string::npos || dash == 4) {
        return -1;
    }
    long long n = 0;
    for (std::size_t i = 4; i < dash; ++i) {
        // Checked before each step, so n ends at 10^13 + 9 at most and the multiplication cannot
        // overflow.
        if (name[i] < '0' || name[i] > '9' || n > 1'000'000'000'000LL) {
            return -1;
        }
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::vector<std::pair<long long, std::string>> numberedRuns(const std::string& folder) {
    std::vector<std::pair<long long, std::string>> runs;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (const long long n = runNumber(name); n >= 0) {
            runs.emplace_back(n, entry.path().string());
        }
    }
    // Pairs sort by number first, so run 1000000 follows run 999999 although its name comes
    // earlier as text.
    std::sort(runs.begin(), runs.end());
    return runs;
}

} // namespace

bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
    const std::string temp = path + ".tmp";
    std::FILE* f = openPrivateFile(temp, "wb");
    if (!f) {
        why = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    // The data has to be flushed to disk before the rename below; otherwise a power cut could
    // leave the final name on a file with missing contents.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                         std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // Saved now because fclose may change errno. In the test below fclose stands first, so the
    // file is closed even after a failed write.
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        why = "cannot write " + temp + ": " + std::strerror(written ? errno : err);
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        why = "cannot rename " + temp + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> readReplayFile(const std::string& path, std::string* why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (why) {
            *why = std::strerror(errno);
        }
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the append, so the buffer never holds more than kMaxFileBytes; a file of
        // exactly that size still passes.
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(f);
            if (why) {
                *why = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
            }
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells a short read
    // from a whole one.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        if (why) {
            *why = "read error";
        }
        return std::nullopt;
    }
    return bytes;
}

ReplayStore::ReplayStore(std::string folder, DeviceLog* log, Writing writing)
    : m_folder(std::move(folder)), m_log(log), m_ownThread(writing == Writing::OwnThread) {}

ReplayStore::~ReplayStore() {
    if (m_thread.joinable()) {
        {
            // Set under the mutex: otherwise loop() could test m_stop just before the change, miss
            // the notify and sleep on while join() waits.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
}

void ReplayStore::add(RecordedRun run) {
    if (!m_ownThread) {
        write(run);
        return;
    }
    // m_thread is read and set outside the mutex, so calls to add() must not overlap each other.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { loop(); }); // on the first run: a launch without one needs none
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(run));
    }
    m_wake.notify_one();
}

void ReplayStore::flush() {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: loop() takes a run out before writing it, and m_busy covers
    // that time. With inline writing both conditions already hold.
    m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void ReplayStore::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            return; // stopping, nothing left to write
        }
        RecordedRun run = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Unlocked while writing, so that add() does not wait for the disk.
        lock.unlock();
        write(run);
        lock.lock();
        m_busy = false;
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
}

void ReplayStore::write(const RecordedRun& run) {
    // The device log takes a lock of its own, so this thread may write to it.
    const auto fail = [&](const std::string& why) {
        if (m_log) {
            m_log->write("replay: " + why);
        }
    };
    if (!makePrivateFolders(m_folder)) {
        fail("cannot create " + m_folder);
        return;
    }
    const std::vector<std::uint8_t> bytes = run.file();
    const auto runs = numberedRuns(m_folder);
    // One past the highest number present, not the count: with runs 5 to 14 in the folder the next
    // is 15.
    const long long number = runs.empty() ? 1 : runs.back().first + 1;
    char name[96];
    std::snprintf(name, sizeof name, "run-%06lld-%s.skreplay", number, hexRunId(run.header.runId).c_str());
    std::string why;
    if (!writeAtomically(m_folder + "/" + name, bytes, why)) {
        fail(why);
        return;
    }
    // The oldest go once more than ten are kept.
    const auto now = numberedRuns(m_folder);
    // Written as a sum because now.size() - kKeptRuns would wrap with fewer than ten files. With
    // 11 files only i = 0 passes (0 + 10 < 11), so the lowest number goes.
    for (std::size_t i = 0; i + kKeptRuns < now.size(); ++i) {
        std::error_code ec;
        fs::remove(now[i].second, ec);
    }
    const std::optional<BestRun> best = bestRun(m_folder);
    // An equal score leaves the earlier best in place; a best file that does not parse is replaced
    // whatever the new score.
    if (!best || run.header.score > best->score) {
        if (!writeAtomically(m_folder + "/" + kBestFile, bytes, why)) {
            fail(why);
        }
    }
}

std::optional<ReplayStore::BestRun> ReplayStore::bestRun(const std::string& folder) {
    std::optional<std::vector<std::uint8_t>> bytes = readReplayFile(folder + "/" + kBestFile);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<ReplayHeader> h = readHeader(*bytes, nullptr);
    if (!h) {
        return std::nullopt;
    }
    BestRun best;
    best.runId = h->runId;
    best.score = h->score;
    best.bytes = std::move(*bytes);
    return best;
}

std::vector<std::string> ReplayStore::keptRuns(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& [n, path] : numberedRuns(folder)) {
        out.push_back(std::move(path));
    }
    return out;
}

} // namespace sk::replay
