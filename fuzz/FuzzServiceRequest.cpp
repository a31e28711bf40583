// The game service's request handling: any bytes, read as an HTTP request by the server's parser and,
// when they make one, answered by the API over a real (in-memory) database. Every answer must be a
// status from 200 to 599 with a JSON body for every error; the pieces that read parts of a request
// (target, base64, names) keep their promises on the raw bytes too.

#include "service/Api.h"
#include "service/Crypto.h"
#include "service/PlayerName.h"
#include "service/ReplayCheck.h"
#include "service/Storage.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

struct World {
    sk::service::ServiceConfig config;
    std::unique_ptr<sk::service::Storage> storage;
    std::unique_ptr<sk::service::ReplayCheck> replays = sk::service::makeReplayLibraryCheck();
    std::unique_ptr<sk::service::Api> api;
    World() {
        config.addressPerSecond = 0;
        config.playerPerSecond = 0;
        config.newPlayersPerMinute = 0;
        config.submissionsPerMinute = 0;
        storage = std::make_unique<sk::service::Storage>("sqlite::memory:", 1);
        api = std::make_unique<sk::service::Api>(*storage, *replays, config, nullptr, nullptr);
    }
};

void pieces(const std::string& bytes) {
    if (const auto t = sk::service::parseTarget(bytes)) {
        for (const auto& s : t->segments) {
            check(s.find('\0') == std::string::npos);
        }
    }
    if (const auto decoded = sk::service::decodeBase64(bytes, 4096)) {
        check(sk::service::encodeBase64(*decoded).substr(0, bytes.size()).size() <= bytes.size() + 3);
        const auto again = sk::service::decodeBase64(sk::service::encodeBase64(*decoded), 4096);
        check(again && *again == *decoded);
    }
    if (const auto name = sk::service::normalizePlayerName(bytes)) {
        check(!name->empty() && name->size() <= 64);
        check(sk::service::normalizePlayerName(*name) == name); // a stored name is its own normal form
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static World world;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    pieces(bytes);

    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(bytes), ec);
    if (!ec && !parser.is_done()) {
        parser.put_eof(ec);
    }
    if (ec || !parser.is_done()) {
        return 0;
    }
    const auto& req = parser.get();
    const auto view = [](boost::beast::string_view s) { return std::string_view(s.data(), s.size()); };
    const sk::service::ApiRequest request{view(req.method_string()),
                                          view(req.target()),
                                          view(req[http::field::authorization]),
                                          req.body(),
                                          "127.0.0.1",
                                          view(req["X-Forwarded-For"]),
                                          view(req[http::field::content_encoding]),
                                          view(req["X-Batch-Id"])};
    const sk::service::ApiResponse r = world.api->handle(request);
    check(r.status >= 200 && r.status <= 599);
    if (r.status >= 400) {
        const auto j = nlohmann::json::parse(r.body, nullptr, false);
        check(!j.is_discarded() && j.contains("error") && j["error"]["code"].is_string());
    }
    sk::service::Api::routeName(request.method, request.target);
    return 0;
}
