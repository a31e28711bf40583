#pragma once
// The static files of a folder as the development server hands them to a browser (the web build):
// the content type by extension, gzip-compressed when the browser accepts it (compressed once per file
// version and kept in memory), an entity tag per file version and representation so a browser that
// asks again gets 304 Not Modified, and "Cache-Control: no-cache" because the names never change
// between builds (the browser must check each time; the page's service worker keeps its own copy).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sk {

/// What the server sends back for one request.
struct StaticReply {
    int status = 404;
    std::string contentType;
    std::string contentEncoding; ///< "gzip" or empty
    std::string etag;
    std::string cacheControl;
    bool varyByEncoding = false; ///< the reply depends on Accept-Encoding ("Vary: Accept-Encoding")
    std::shared_ptr<const std::string> body; ///< null for 304 and 404
};

class StaticFolder {
public:
    explicit StaticFolder(std::string root);

    /// Whether the root is a folder that can be served.
    bool valid() const;
    /// The reply to a GET of `path` (already percent-decoded, starting with "/"), given the request's
    /// Accept-Encoding and If-None-Match headers. Paths leaving the folder are not found.
    StaticReply get(const std::string& path, const std::string& acceptEncoding,
                    const std::string& ifNoneMatch) const;

    /// The content type sent for a file name.
    static std::string contentType(const std::string& name);
    /// Whether gzip is an acceptable encoding by an Accept-Encoding header (q=0 refuses it).
    static bool acceptsGzip(const std::string& acceptEncoding);

private:
    struct Cached {
        int64_t size = -1;
        int64_t mtime = 0;
        std::shared_ptr<const std::string> raw;
        std::shared_ptr<const std::string> gzip; ///< null until first asked for
    };

    std::string m_root;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Cached> m_cache;
};

} // namespace sk
