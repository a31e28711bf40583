#pragma once
// The whole service in one object: storage, the API, the HTTP server and the verification workers,
// started from a ServiceConfig. main() runs one; the tests run one in-process on a free port.

#include "service/ServiceConfig.h"

#include <functional>
#include <memory>
#include <string>

namespace sk::service {

class ReplayCheck;
class Storage;

class Service {
public:
    using LogFn = std::function<void(const std::string&)>;
    /// `replays` is kept for the service's life. `requestLog` receives one line per request, `log`
    /// everything else (start-up failures, refused submissions, storage errors).
    Service(ServiceConfig config, std::shared_ptr<const ReplayCheck> replays, LogFn requestLog, LogFn log);
    ~Service();
    /// Opens the database (applying migrations), listens and starts the workers. False with the
    /// reason in `error`.
    bool start(std::string& error);
    void stop();
    int port() const;
    /// "http://127.0.0.1:PORT" (https with a certificate).
    std::string baseUrl() const;
    std::string certificatePath() const;
    Storage& storage();
    int openConnections() const;
    /// After a failed start(): the address and port were taken by another socket.
    bool addressInUse() const;
    /// After a failed start(): a file the settings name (the ad rules) is not valid.
    bool badSettings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sk::service
