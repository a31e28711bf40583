/*
 * Turns a request path and two request header values into a reply carrying a file from one root
 * folder, packed with gzip when the client takes it. StaticFolder::get maps the path to a real
 * file with resolve, derives the type and the entity tag from the name and the file's size and
 * time, and answers 304 before it reads anything if the client's tag matches. Otherwise it fills a
 * cache kept per resolved file, which is the state that requests share and is touched only under
 * the mutex. The free helpers keep no state and parse header lists and paths.
 */
#include "tools/adconfig-server/StaticFolder.h"

#include "platform/core/Gzip.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace sk {

namespace {

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trim(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return "";
    }
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Splits at commas, trims each piece and drops empty ones, so "gzip, ,br" gives "gzip" and "br",
// and an empty header gives an empty list.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string item = trim(text.substr(pos, comma - pos));
        if (!item.empty()) {
            items.push_back(item);
        }
        pos = comma + 1;
    }
    return items;
}

/// The q value of one Accept-Encoding item ("gzip;q=0.5"); 1 when it has none, 0 when it is not a number.
double qualityOf(const std::string& item) {
    const size_t semi = item.find(';');
    if (semi == std::string::npos) {
        return 1.0;
    }
    const std::string params = lower(item.substr(semi + 1));
    const size_t q = params.find("q=");
    if (q == std::string::npos) {
        return 1.0;
    }
    char* end = nullptr;
    const double value = std::strtod(params.c_str() + q + 2, &end);
    // The end pointer has not moved when no number could be read, as in "gzip;q=x".
    return end == params.c_str() + q + 2 ? 0.0 : value;
}

/// The file a request path names inside the root, or empty when the path leaves it or is not plain.
/// The largest file served (the web build's program is a few megabytes).
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// Rebuilds the path from its segments, so "/a//./b" becomes root + "/a/b". A ".." segment is
// refused outright, even where it would stay inside the root, while a name such as "a..b" passes.
std::string resolve(const std::string& root, const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        return "";
    }
    std::string relative;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string segment = path.substr(pos, slash - pos);
        if (segment == "..") {
            return "";
        }
        if (!segment.empty() && segment != ".") {
            relative += "/" + segment;
        }
        pos = slash + 1;
    }
    std::string file = root + relative;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        file += "/index.html";
    }
    // A link inside the folder is served only when it leads to a file inside the folder too: a link to
    // "/" would otherwise serve the whole machine.
    char* real = ::realpath(file.c_str(), nullptr);
    // With a null buffer realpath allocates its result, so both are copied into strings before
    // being freed. It gives null for a name that does not exist, which ends as an empty target and
    // is refused below.
    char* realRoot = ::realpath(root.c_str(), nullptr);
    const std::string target = real ? real : "", top = realRoot ? realRoot : "";
    std::free(real);
    std::free(realRoot);
    // A matching prefix is not enough: with root "/srv/web", "/srv/web2/x" shares it, so the next
    // character must be "/". A root of "/" is exempt because its own slash is already the
    // separator.
    if (target.empty() || top.empty() || target.compare(0, top.size(), top) != 0 ||
        (target.size() > top.size() && target[top.size()] != '/' && top != "/")) {
        return "";
    }
    return target;
}

bool compressible(const std::string& type) {
    return type.rfind("image/png", 0) != 0 && type.rfind("image/jpeg", 0) != 0 &&
           type.rfind("image/webp", 0) != 0;
}

std::string hex(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
    return buf;
}

bool etagListMatches(const std::string& header, const std::string& etag) {
    for (std::string item : splitList(header)) {
        if (item == "*") {
            return true;
        }
        // The weak marker is dropped before comparing, so W/"1f-ab" matches "1f-ab"; the quotes
        // are part of both sides.
        if (item.rfind("W/", 0) == 0) {
            item = item.substr(2);
        }
        if (item == etag) {
            return true;
        }
    }
    return false;
}

} // namespace

StaticFolder::StaticFolder(std::string root) : m_root(std::move(root)) {
    // "/srv/web/" becomes "/srv/web", since resolve adds paths that begin with a slash; a lone "/"
    // is kept.
    while (m_root.size() > 1 && m_root.back() == '/') {
        m_root.pop_back();
    }
}

bool StaticFolder::valid() const {
    struct stat st {};
    return !m_root.empty() && ::stat(m_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StaticFolder::contentType(const std::string& name) {
    static const std::map<std::string, std::string> types{
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"cjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"json", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"wasm", "application/wasm"},
        {"data", "application/octet-stream"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"wav", "audio/wav"},
        {"ttf", "font/ttf"},
    };
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/v1.2/readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "application/octet-stream";
    }
    auto it = types.find(lower(name.substr(dot + 1)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool StaticFolder::acceptsGzip(const std::string& acceptEncoding) {
    // -1 means not mentioned. An explicit gzip entry beats "*", whatever their order: "gzip;q=0,
    // *" gives 0 and 1, and the answer is no.
    double gzip = -1, any = -1;
    for (const std::string& item : splitList(acceptEncoding)) {
        const std::string coding = lower(trim(item.substr(0, item.find(';'))));
        if (coding == "gzip" || coding == "x-gzip") {
            gzip = qualityOf(item);
        } else if (coding == "*") {
            any = qualityOf(item);
        }
    }
    return gzip >= 0 ? gzip > 0 : any > 0;
}

StaticReply StaticFolder::get(const std::string& path, const std::string& acceptEncoding,
                              const std::string& ifNoneMatch) const {
    StaticReply reply;
    const std::string file = resolve(m_root, path);
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return reply;
    }
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const int64_t size = static_cast<int64_t>(st.st_size);

    reply.contentType = contentType(file);
    reply.cacheControl = "no-cache";
    reply.varyByEncoding = compressible(reply.contentType);
    const bool gzip = reply.varyByEncoding && acceptsGzip(acceptEncoding);
    // The packed and plain forms get different tags, so a client holding one is not told 304 for
    // the other. A change in size or modification time changes both.
    reply.etag = "\"" + hex(static_cast<uint64_t>(size)) + "-" + hex(static_cast<uint64_t>(mtime)) +
                 (gzip ? "-gz" : "") + "\"";
    if (gzip) {
        reply.contentEncoding = "gzip";
    }
    if (!ifNoneMatch.empty() && etagListMatches(ifNoneMatch, reply.etag)) {
        reply.status = 304;
        return reply;
    }

    // Held while reading and compressing too, so simultaneous requests for a new file do that work
    // once and the later ones wait.
    std::lock_guard lock(m_mutex);
    Cached& cached = m_cache[file];
    // A file seen for the first time gets an empty entry from the map, which the null raw pointer
    // reveals.
    if (cached.size != size || cached.mtime != mtime || !cached.raw) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes;
        if (size <= kMaxFileBytes) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A file that could not be opened leaves the stream failed without end-of-file. The entry
        // is erased so that no empty one stays behind; the reference to it is dead from here on.
        if (size > kMaxFileBytes || (!in.good() && !in.eof())) {
            m_cache.erase(file);
            reply.status = 404;
            return reply;
        }
        // The null last field discards the packed copy of the previous contents, which would
        // otherwise be served with the new tag.
        cached = {size, mtime, std::make_shared<const std::string>(std::move(bytes)), nullptr};
    }
    // Packed on the first request that wants it, then kept until the file changes.
    if (gzip && !cached.gzip) {
        if (std::optional<std::string> packed = gzipCompress(*cached.raw, 9)) {
            cached.gzip = std::make_shared<const std::string>(std::move(*packed));
        }
    }
    if (gzip && cached.gzip) {
        reply.body = cached.gzip;
    } else {
        reply.body = cached.raw;
        reply.contentEncoding.clear();
        if (gzip) {
            // Compression failed, so the plain bytes go out and the tag must say so: cutting 3
            // characters from 4 before the end turns "1f-ab-gz" into "1f-ab" and keeps the closing
            // quote.
            reply.etag.replace(reply.etag.size() - 4, 3, "");
        }
    }
    reply.status = 200;
    return reply;
}

} // namespace sk
