#include "tools/adconfig-server/ServiceForward.h"

#include <httplib.h>

#include <memory>

namespace sk {

namespace {

/// The largest body handed on: a replay of 256 KiB in base64 and its JSON around it.
constexpr size_t kMaxForwardBody = 400 * 1024;

} // namespace

void forwardServiceRequests(httplib::Server& server, const std::string& serviceUrl,
                            std::function<void(const std::string&)> log) {
    auto handler = [serviceUrl, log](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > kMaxForwardBody) {
            res.status = 413;
            res.set_content(R"({"error":{"code":"too_large","message":"request body too large"}})",
                            "application/json");
            return;
        }
        httplib::Client client(serviceUrl);
        client.set_connection_timeout(5);
        client.set_read_timeout(30);
        httplib::Request out;
        out.method = req.method;
        out.path = req.target.empty() ? req.path : req.target;
        out.body = req.body;
        for (const char* name : {"Authorization", "Content-Type", "Accept"}) {
            if (req.has_header(name)) {
                out.set_header(name, req.get_header_value(name));
            }
        }
        // The player's own address, for the service's per-address limits (with --trusted-proxies naming this
        // server); whatever the player's request said in the header is not passed on.
        out.set_header("X-Forwarded-For", req.remote_addr);
        const httplib::Result answer = client.send(out);
        if (!answer) {
            log("service: " + req.method + " " + req.path + " not answered (" +
                httplib::to_string(answer.error()) + ")");
            res.status = 502;
            res.set_content(
                R"({"error":{"code":"unavailable","message":"the game service does not answer"}})",
                "application/json");
            return;
        }
        res.status = answer->status;
        const std::string type = answer->has_header("Content-Type") ? answer->get_header_value("Content-Type")
                                                                    : "application/json";
        res.set_content(answer->body, type.c_str());
        if (answer->has_header("Retry-After")) {
            res.set_header("Retry-After", answer->get_header_value("Retry-After"));
        }
    };
    server.Get("/v1/.*", handler);
    server.Post("/v1/.*", handler);
    server.Put("/v1/.*", handler);
}

} // namespace sk
