#pragma once
// Hands the game service's requests (/v1/...) on to a running skarvel-service, so that the page, its
// configuration posts and the service come from one address (the browser sends no request elsewhere).
// The method, the path with its query, the body and the headers the service reads (Authorization,
// Content-Type, Accept) go on, with the player's address in X-Forwarded-For (in place of any the player
// sent); its status, body, Content-Type and Retry-After come back. A service that
// does not answer gives 502 with the service's JSON error form.

#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace sk {

/// Adds the /v1/ routes to `server`; `serviceUrl` is "http://127.0.0.1:PORT". `log` gets a line for a
/// request the service did not answer.
void forwardServiceRequests(httplib::Server& server, const std::string& serviceUrl,
                            std::function<void(const std::string&)> log);

} // namespace sk
