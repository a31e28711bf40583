/*
 * Gathers analytics lines in memory, turns them into batch files and posts those to the game
 * service one at a time. Lines come in through take, seal cuts them up between frames, and
 * writeBatch puts each piece on disk and at the back of m_queue. On the Input stage onStage either
 * looks at the request in flight or starts one for the front batch. While m_request is set the
 * front entry must stay in place, because finishSend takes it for the batch that was answered.
 * Losses are summed in a small file until an accepted batch lets them be reported.
 */
#include "platform/services/AnalyticsUploader.h"

#include "platform/core/Gzip.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Random.h"
#include "platform/services/Analytics.h"
#include "platform/services/GameService.h"
#include "platform/services/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sk {

namespace {

bool isHex32(std::string_view s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A file that is missing or cannot be read comes back as an empty string, which the callers treat
// as unusable content.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// "analytics-batch-<sequence>-<id>-<lines>.ndjson[.gz]" read back; false for any other name.
bool parseName(const std::string& name, uint64_t& sequence, std::string& id, size_t& lines, bool& gzip) {
    std::string_view rest(name);
    const std::string_view prefix = AnalyticsUploader::kFilePrefix;
    if (!rest.starts_with(prefix)) {
        return false;
    }
    rest.remove_prefix(prefix.size());
    gzip = rest.ends_with(".ndjson.gz");
    if (!gzip && !rest.ends_with(".ndjson")) {
        return false;
    }
    rest.remove_suffix(gzip ? 10 : 7);
    // What is left looks like "000000000007-<id>-120": the first dash ends the sequence and the
    // last one starts the line count. A stray extra dash lands inside the id, where isHex32
    // refuses it.
    const size_t a = rest.find('-');
    const size_t b = rest.rfind('-');
    if (a == std::string_view::npos || b == a) {
        return false;
    }
    id = std::string(rest.substr(a + 1, b - a - 1));
    if (!isHex32(id)) {
        return false;
    }
    // stoull throws on an empty or non-numeric field and on a number too large for it; such a file
    // is skipped instead of stopping the start.
    try {
        sequence = std::stoull(std::string(rest.substr(0, a)));
        lines = std::stoull(std::string(rest.substr(b + 1)));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

AnalyticsUploader::AnalyticsUploader(Runtime& rt, Analytics& analytics, std::string folder)
    : m_rt(rt), m_analytics(analytics), m_folder(std::move(folder)), m_jitter(std::random_device{}()) {
    loadQueue();
    // The listener holds a bare `this`, so the destructor takes it back first; `analytics` must
    // therefore outlive the uploader.
    m_analytics.setLineListener([this](std::string_view line) { take(line); });
}

AnalyticsUploader::~AnalyticsUploader() {
    m_analytics.setLineListener(nullptr);
    if (m_request) {
        m_request->cancel(); // the batch stays on disk and goes at the next start
    }
    // m_request is still set here, so if sealing overfills the queue, writeBatch spares the front
    // batch, whose answer may have been lost.
    seal();
}

double AnalyticsUploader::now() const {
    if (m_now) {
        return m_now();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AnalyticsUploader::take(std::string_view line) {
    // The age of the gathered text counts from its first line, so a steady stream of events cannot
    // keep putting the batch off.
    if (m_pendingLines == 0) {
        m_firstPendingAt = now();
    }
    m_pending.append(line);
    if (m_pending.empty() || m_pending.back() != '\n') {
        m_pending += '\n';
    }
    ++m_pendingLines;
}

void AnalyticsUploader::loadQueue() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        Batch b;
        b.file = entry.path().filename().string();
        if (b.file == std::string(kDroppedFile)) {
            std::istringstream in(readWhole(entry.path().string()));
            in >> m_droppedBatches >> m_droppedLines;
            // The file holds two numbers, such as "3 120" for 3 batches and 120 lines. If either
            // fails to parse, both totals start again from zero.
            if (!in) {
                m_droppedBatches = m_droppedLines = 0;
            }
            continue;
        }
        if (parseName(b.file, b.sequence, b.id, b.lines, b.gzip)) {
            m_queue.push_back(std::move(b));
        }
    }
    // A directory is listed in no particular order; sorting by the parsed number restores oldest
    // first.
    std::sort(m_queue.begin(), m_queue.end(),
              [](const Batch& x, const Batch& y) { return x.sequence < y.sequence; });
    if (!m_queue.empty()) {
        // Numbering goes on above the highest file found (7 and 9 on disk give 10), so new batches
        // sort behind the old ones after a restart too.
        m_nextSequence = m_queue.back().sequence + 1;
        m_rt.log().write("analytics: " + std::to_string(m_queue.size()) + " batches wait to be sent");
    }
    // Runs after the whole folder is read, so the drops are added to the stored totals rather than
    // overwritten by them.
    while (m_queue.size() > m_maxQueued) {
        dropOldest();
    }
}

void AnalyticsUploader::countDropped(uint64_t batches, uint64_t lines) {
    m_droppedBatches += batches;
    m_droppedLines += lines;
    // Saved at each change, so the totals outlast a kill.
    saveDropped();
}

void AnalyticsUploader::saveDropped() {
    const std::string path = m_folder + "/" + kDroppedFile;
    if (m_droppedBatches == 0 && m_droppedLines == 0) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return;
    }
    writePrivateFile(path, std::to_string(m_droppedBatches) + " " + std::to_string(m_droppedLines) + "\n");
}

void AnalyticsUploader::dropOldest() {
    // A copy, since pop_front destroys the entry while its file name and line count are still
    // needed.
    const Batch b = m_queue.front();
    m_queue.pop_front();
    std::error_code ec;
    std::filesystem::remove(m_folder + "/" + b.file, ec);
    m_rt.log().write("analytics: more than " + std::to_string(m_maxQueued) + " batches wait; the oldest (" +
                     std::to_string(b.lines) + " lines) is dropped");
    countDropped(1, b.lines);
}

void AnalyticsUploader::writeBatch(std::string_view lines, size_t count) {
    std::optional<std::string> packed = gzipCompress(lines);
    // The size limit applies to the bytes that would be sent: the packed form if there is one,
    // else the plain lines.
    const std::string& body = packed ? *packed : std::string(lines);
    if (body.size() > kMaxBatchBody) {
        if (count > 1) {
            // Halves until each piece fits, cutting at a line's end.
            size_t cut = 0;
            // Steps past count / 2 newlines, so 5 lines split into 2 and 3. The earlier half is
            // written first and gets the lower sequence number.
            for (size_t i = 0; i < count / 2; ++i) {
                cut = lines.find('\n', cut) + 1;
            }
            writeBatch(lines.substr(0, cut), count / 2);
            writeBatch(lines.substr(cut), count - count / 2);
            return;
        }
        m_rt.log().write("analytics: a line too large for a batch (" + std::to_string(lines.size()) +
                         " bytes) is not sent");
        // No batch was ever made for this line, so only the line count grows.
        countDropped(0, 1);
        return;
    }
    Batch b;
    b.id = entropyHexId();
    b.sequence = m_nextSequence++;
    b.lines = count;
    b.gzip = packed.has_value();
    char name[128];
    std::snprintf(name, sizeof name, "%s%012llu-%s-%zu.ndjson%s", kFilePrefix,
                  static_cast<unsigned long long>(b.sequence), b.id.c_str(), count, b.gzip ? ".gz" : "");
    b.file = name;
    // Written aside and renamed, so a kill leaves either the whole batch or none of it.
    const std::string path = m_folder + "/" + b.file;
    const std::string part = m_folder + "/.part-" + b.id;
    std::error_code ec;
    // The rename runs only after a complete write, and the comma expression then tests its error
    // code. A leftover ".part-" name fails parseName, so it is never queued as a batch.
    if (!writePrivateFile(part, body) || (std::filesystem::rename(part, path, ec), ec)) {
        std::filesystem::remove(part, ec);
        m_rt.log().write("analytics: a batch could not be written to " + m_folder + "; its " +
                         std::to_string(count) + " lines are not sent");
        countDropped(1, count);
        return;
    }
    m_queue.push_back(std::move(b));
    // Trims to the limit without touching the batch in flight. With a limit of 1 and a request
    // running, a second batch is dropped and the loop stops at the one being sent.
    while (m_queue.size() > m_maxQueued && !(m_request && m_queue.size() == 1)) {
        if (m_request && m_queue.size() > 1) {
            // The batch in flight is the front one: drop the next oldest.
            Batch inFlight = m_queue.front();
            m_queue.pop_front();
            dropOldest();
            m_queue.push_front(std::move(inFlight));
        } else {
            dropOldest();
        }
    }
}

void AnalyticsUploader::seal() {
    m_flushWanted = false;
    // `rest` and the pieces cut from it point into m_pending, so nothing called from this loop may
    // append to m_pending.
    std::string_view rest(m_pending);
    size_t restLines = m_pendingLines;
    while (restLines > 0 && !rest.empty()) {
        size_t end = 0;
        size_t count = 0;
        while (count < restLines && count < kMaxBatchLines) {
            const size_t next = rest.find('\n', end);
            // Stops before a line that would pass the raw limit, but a first line is taken
            // whatever its size, so the loop always advances. 12000 short lines become batches of
            // 5000, 5000 and 2000.
            if (next == std::string_view::npos || (count > 0 && next + 1 > kMaxBatchRaw)) {
                break;
            }
            end = next + 1;
            ++count;
        }
        if (count == 0) {
            break;
        }
        writeBatch(rest.substr(0, end), count);
        rest.remove_prefix(end);
        restLines -= count;
    }
    m_pending.clear();
    m_pendingLines = 0;
    m_firstPendingAt = -1;
}

void AnalyticsUploader::onBetweenFrames() {
    // A flush with nothing gathered is forgotten; otherwise it would seal the next single line at
    // once.
    if (m_pendingLines == 0) {
        m_flushWanted = false;
        return;
    }
    if (m_flushWanted || now() - m_firstPendingAt >= kBatchSeconds || m_pendingLines >= kMaxBatchLines ||
        m_pending.size() >= kMaxBatchRaw) {
        seal();
    }
}

void AnalyticsUploader::onStage(FrameStage stage) {
    if (stage != FrameStage::Input) {
        return;
    }
    if (m_request) {
        if (m_request->isDone()) {
            finishSend();
        }
        return;
    }
    // Consent is asked again before each send, so batches already on disk stay there while it is
    // withdrawn.
    if (m_queue.empty() || now() < m_nextTry || !m_analytics.consented()) {
        return;
    }
    startSend();
}

void AnalyticsUploader::startSend() {
    GameService* service = m_rt.findSystem<GameService>();
    if (!service || !service->enabled()) {
        if (!m_loggedNoService) {
            m_loggedNoService = true;
            m_rt.log().write("analytics: no game service (service.base-url); batches wait on the device");
        }
        return;
    }
    const std::string auth = service->authorization();
    if (auth.empty()) {
        service->signIn(); // makes the account the batches go with
        // m_nextTry is left alone, so the next Input stage looks for the authorization again.
        return;
    }
    const Batch& b = m_queue.front();
    const std::string body = readWhole(m_folder + "/" + b.file);
    if (body.empty()) {
        m_rt.log().write("analytics: batch " + b.file + " is empty or unreadable; it is dropped");
        std::error_code ec;
        std::filesystem::remove(m_folder + "/" + b.file, ec);
        // `b` refers to the queue's front entry, so pop_front has to come after its last use.
        countDropped(1, b.lines);
        m_queue.pop_front();
        return;
    }
    HttpHeaders headers{
        {"Authorization", auth}, {"Content-Type", "application/x-ndjson"}, {"X-Batch-Id", b.id}};
    if (b.gzip) {
        headers.emplace_back("Content-Encoding", "gzip");
    }
    m_request = m_rt.system<HttpClient>().send("POST", service->baseUrl() + "/v1/events", &body, headers);
}

void AnalyticsUploader::backOff(long retryAfterSeconds) {
    // Grows 5, 10, 20, 40, 80, 160, 320, then stays at 600 seconds; a batch that is accepted sets
    // it back to 0.
    m_backoff = m_backoff <= 0 ? kFirstBackoff : std::min(m_backoff * 2, kMaxBackoff);
    // Jittered between half and the whole interval, so many devices do not come back at once.
    const double wait = std::uniform_real_distribution<double>(m_backoff / 2, m_backoff)(m_jitter);
    // The longer wait wins: a jittered 4 s with a Retry-After of 30 gives 30 s.
    m_nextTry = now() + std::max(wait, static_cast<double>(retryAfterSeconds));
}

void AnalyticsUploader::finishSend() {
    std::shared_ptr<HttpRequest> r = std::move(m_request);
    m_request.reset();
    if (m_queue.empty()) {
        return;
    }
    // A copy, because removeFront pops the entry and the code after it still reads the id and the
    // line count.
    const Batch b = m_queue.front();
    const long status = r->status();
    const auto removeFront = [&] {
        std::error_code ec;
        std::filesystem::remove(m_folder + "/" + b.file, ec);
        m_queue.pop_front();
    };
    if (status == 200 || status == 201 || status == 202) {
        removeFront();
        ++m_sent;
        m_backoff = 0;
        m_nextTry = 0;
        if (m_droppedBatches > 0 || m_droppedLines > 0) {
            const uint64_t batches = m_droppedBatches, lines = m_droppedLines;
            // Cleared and saved before the event is written, so the same losses are not told
            // twice. The event comes back through take as an ordinary line when consent holds.
            m_droppedBatches = m_droppedLines = 0;
            saveDropped();
            m_analytics.CustomEvent("analytics_dropped", {{"batches", batches}, {"lines", lines}});
        }
        return;
    }
    // These answers concern the batch itself, so sending it again would not help; it is dropped to
    // let the next one through.
    if (status == 400 || status == 413 || status == 415) {
        m_rt.log().write("analytics: the service refused batch " + b.id + " (HTTP " + std::to_string(status) +
                         ": " + r->body().substr(0, 200) + "); it is dropped");
        removeFront();
        countDropped(1, b.lines);
        return;
    }
    // The account was refused, not the batch, so the batch stays at the front and is tried again
    // after the back-off.
    if (status == 401) {
        if (GameService* service = m_rt.findSystem<GameService>()) {
            service->accountRefused();
        }
        backOff(0);
        return;
    }
    m_rt.log().write("analytics: batch not sent (" +
                     (status > 0 ? "HTTP " + std::to_string(status) : r->errorText()) +
                     "); tried again later");
    backOff(r->retryAfterSeconds());
}

} // namespace sk
