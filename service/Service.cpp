/*
 * Builds a running service from its parts and takes it down again. start() works in dependency
 * order: database, ad rules, verification workers, API, HTTP server, then the thread that watches
 * the ad rules. It returns false at the first step that fails, with the reason in its argument.
 * stop(), which the destructor also calls, ends the watcher first, then the server, then the
 * workers. Everything lives in one Impl, where the parts are handed references and pointers to
 * each other, so the order matters in both directions.
 */
#include "service/Service.h"

#include "platform/core/PrivateFiles.h"
#include "platform/tls/SelfSignedCertificate.h"
#include "service/AdRules.h"
#include "service/Api.h"
#include "service/HttpServer.h"
#include "service/ReplayCheck.h"
#include "service/Storage.h"
#include "service/VerifyWorkers.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sk::service {

// Fields are destroyed in reverse order, so the server goes before the API, the API before the
// workers and the workers before the storage they were handed.
struct Service::Impl {
    ServiceConfig config;
    std::shared_ptr<const ReplayCheck> replays;
    LogFn requestLog;
    LogFn log;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<VerifyWorkers> workers;
    std::unique_ptr<Api> api;
    std::unique_ptr<HttpServer> server;
    std::string certificate;
    std::string serverError;
    // Stays -1 until start() has run the server; a negative value means it is not listening.
    int port = -1;
    bool inUse = false;
    bool badSettings = false;
    std::unique_ptr<AdRulesFile> adRules;
    std::thread adRulesWatch;
    std::mutex watchMutex;
    std::condition_variable watchStop;
    bool stopping = false;
};

Service::Service(ServiceConfig config, std::shared_ptr<const ReplayCheck> replays, LogFn requestLog,
                 LogFn log)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->config = std::move(config);
    m_impl->replays = std::move(replays);
    m_impl->requestLog = std::move(requestLog);
    // An empty std::function throws when called, so a missing log becomes one that does nothing
    // and later calls need no test.
    m_impl->log = log ? std::move(log) : [](const std::string&) {};
}

Service::~Service() {
    stop();
}

bool Service::start(std::string& error) {
    Impl& s = *m_impl;
    const ServiceConfig& c = s.config;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = c.threads > 0 ? c.threads : cores;
    // Zero workers is a valid setting; only a negative value picks half the cores. With 8 cores
    // and both left to default this gives 8 request threads and 4 workers, hence 8 + 4 + 2 = 14
    // database connections.
    const int workers = c.workers >= 0 ? c.workers : std::max(1, cores / 2);
    const std::string db = c.db.empty() ? defaultDatabase() : c.db;
    if (db.rfind("sqlite:", 0) == 0) {
        // The default database lives in a folder of its own, readable by its owner only.
        const std::string path = db.substr(7);
        const auto slash = path.rfind('/');
        // A bare file name, or a file directly under the root, has no folder to create.
        if (slash != std::string::npos && slash > 0 && !makePrivateFolders(path.substr(0, slash))) {
            error = "cannot create the folder of " + path;
            return false;
        }
    }
    try {
        const std::size_t connections = c.dbConnections > 0 ? static_cast<std::size_t>(c.dbConnections)
                                                            : static_cast<std::size_t>(threads + workers + 2);
        s.storage = std::make_unique<Storage>(db, connections);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (!c.adRules.empty()) {
        s.adRules = std::make_unique<AdRulesFile>(c.adRules, s.log);
        if (!s.adRules->load(error)) {
            error = "ad rules: " + error;
            s.badSettings = true;
            return false;
        }
    }
    VerifyOptions vo;
    vo.threads = workers;
    vo.frameBudget = c.frameBudget;
    vo.leaseMillis = static_cast<std::int64_t>(c.claimLeaseSeconds) * 1000;
    vo.pollMillis = c.pollMillis;
    s.workers = std::make_unique<VerifyWorkers>(*s.storage, *s.replays, vo, s.log);
    s.api = std::make_unique<Api>(
        *s.storage, *s.replays, s.config, [w = s.workers.get()] { w->wake(); }, s.log);

    HttpServerOptions ho;
    ho.host = c.host;
    ho.port = c.port;
    ho.threads = threads;
    ho.maxConnections = c.maxConnections;
    ho.idleTimeoutSeconds = c.idleTimeoutSeconds;
    ho.headTimeoutSeconds = c.headTimeoutSeconds;
    ho.bodyTimeoutSeconds = c.bodyTimeoutSeconds;
    ho.maxBodyMemory = c.maxBodyMemory;
    if (!c.tlsDir.empty()) {
        CertificateFiles files;
        std::vector<std::string> addresses = localAddresses();
        if (std::find(addresses.begin(), addresses.end(), c.host) == addresses.end() && c.host != "0.0.0.0") {
            addresses.push_back(c.host);
        }
        if (!ensureSelfSignedCertificate(c.tlsDir, addresses, files, error, "skarvel-service")) {
            error = "tls: " + error;
            return false;
        }
        ho.certificateFile = files.certificate;
        ho.keyFile = files.key;
        s.certificate = files.certificate;
    }
    s.server = std::make_unique<HttpServer>(*s.api, ho, s.requestLog, [&s](const std::string& l) {
        s.serverError = l;
        s.log(l);
    });
    s.port = s.server->start();
    if (s.port < 0) {
        error = s.serverError;
        // Read before the reset below, which destroys the server that knows the answer.
        s.inUse = s.server->addressInUse();
        s.server.reset();
        return false;
    }
    if (s.adRules) {
        s.api->setAdRules(s.adRules.get());
        // A stat every 250 ms: a changed file answers the next post within a second.
        s.stopping = false;
        s.adRulesWatch = std::thread([&s] {
            std::unique_lock lock(s.watchMutex);
            // The wait returns false on each time-out, which runs a poll, and true once stopping
            // is set, which ends the loop.
            while (!s.watchStop.wait_for(lock, std::chrono::milliseconds(250), [&s] { return s.stopping; })) {
                s.adRules->poll();
            }
        });
    }
    s.workers->start();
    return true;
}

void Service::stop() {
    Impl& s = *m_impl;
    if (s.adRulesWatch.joinable()) {
        {
            // Setting the flag under the mutex keeps the watcher from missing the notification
            // between testing the flag and going to sleep.
            std::lock_guard lock(s.watchMutex);
            s.stopping = true;
        }
        s.watchStop.notify_all();
        s.adRulesWatch.join();
    }
    // The server goes first because its requests can still call wake() on the workers through the
    // API.
    if (s.server) {
        s.server->stop();
        s.server.reset();
    }
    if (s.workers) {
        s.workers->stop();
    }
}

int Service::port() const {
    return m_impl->port;
}

std::string Service::baseUrl() const {
    const std::string host = m_impl->config.host == "0.0.0.0" ? "127.0.0.1" : m_impl->config.host;
    return std::string(m_impl->certificate.empty() ? "http" : "https") + "://" + host + ":" +
           std::to_string(m_impl->port);
}

std::string Service::certificatePath() const {
    return m_impl->certificate;
}
// Valid only once start() has opened the database; before that the pointer is null.
Storage& Service::storage() {
    return *m_impl->storage;
}
bool Service::badSettings() const {
    return m_impl->badSettings;
}
bool Service::addressInUse() const {
    return m_impl->inUse;
}
int Service::openConnections() const {
    return m_impl->server ? m_impl->server->openConnections() : 0;
}

} // namespace sk::service
