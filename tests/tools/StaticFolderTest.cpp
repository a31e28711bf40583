// The development server's static files: the content type by name, gzip only when the browser accepts
// it (and sent once, not compressed twice), entity tags that answer 304 until the file changes, and no
// way out of the served folder; every file cross-origin isolated unless that is turned off.

#include "tools/adconfig-server/StaticFolder.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace sk;

namespace {

// Checks file serving at two levels: over HTTP through a running AdConfigServer, and by direct
// calls to StaticFolder for names, Accept-Encoding values and raw paths. The fixture builds a
// small site in a temporary folder, puts one file beside it that must stay out of reach, and
// starts a server on a free port for each test. Tests change the site while the server runs, and
// later requests must reflect that. writeFile() replaces the whole file, and its temporary stream
// closes when the statement ends, so the bytes are written out before the next request.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class StaticFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = std::filesystem::temp_directory_path().string() + "/skarvel-static-XXXXXX";
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        folder = base;
        std::filesystem::create_directories(folder + "/site/icons");
        writeFile(folder + "/site/index.html", "<!doctype html><title>page</title>");
        for (int i = 0; i < 4000; ++i) {
            // The explicit length 11 keeps the leading NUL, at which a plain C string would end.
            // The counter repeats after 97 blocks, so the 55,580 bytes compress very well.
            wasm += std::string("\0asm block ", 11) + std::to_string(i % 97) + ";";
        }
        writeFile(folder + "/site/skarvel.wasm", wasm);
        // 3000 equal bytes would shrink a lot under gzip, so a reply without it shows that the
        // type decided and not the gain.
        writeFile(folder + "/site/icons/icon-192.png",
                  std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
        writeFile(folder + "/secret.txt", "outside the served folder");
        AdConfigOptions o;
        o.port = 0;
        o.serveDir = folder + "/site";
        o.devpage = "devpage-reply";
        // The empty function silences the log; with no function at all the server would print to
        // standard output.
        server = std::make_unique<AdConfigServer>(o, [](const std::string&) {});
        // The site must exist by now: the server checks serveDir once while starting and otherwise
        // runs without static files.
        ASSERT_GT(server->start(), 0);
    }
    void TearDown() override {
        // Stops the server and joins its thread before the files it serves are removed.
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // With decompress false the body stays as it was sent, so a test can look at the gzip bytes
    // themselves; with true it is unpacked first.
    httplib::Client client(bool decompress = true) {
        httplib::Client c("127.0.0.1", server->port());
        c.set_decompress(decompress);
        return c;
    }

    std::string folder;
    // What SetUp wrote to skarvel.wasm. A test that rewrites the file leaves this as it was.
    std::string wasm;
    std::unique_ptr<AdConfigServer> server;
};

} // namespace

TEST(StaticFolderNames, ContentTypesByExtension) {
    // ICON.PNG shows that case does not matter, and dir.v2/no-extension that a dot in a folder's
    // name is not taken for an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"skarvel.js", "text/javascript; charset=utf-8"},
        {"skarvel.wasm", "application/wasm"},
        {"skarvel.data", "application/octet-stream"},
        {"manifest.webmanifest", "application/manifest+json"},
        {"icons/icon-512.png", "image/png"},
        {"ICON.PNG", "image/png"},
        {"no-extension", "application/octet-stream"},
        {"dir.v2/no-extension", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(StaticFolder::contentType(name), type) << name;
    }
}

TEST(StaticFolderNames, AcceptEncodingDecidesOnGzip) {
    // A weight of 0 refuses. An entry for gzip itself beats the wildcard, so "gzip;q=0, *" is a
    // no, while "br, *;q=0.1" is a yes because the wildcard is all that covers gzip.
    const std::pair<const char*, bool> cases[] = {
        {"gzip, deflate, br, zstd", true},
        {"", false},
        {"identity", false},
        {"br", false},
        {"GZIP", true},
        {"gzip;q=0", false},
        {"gzip; q=0.5", true},
        {"*", true},
        {"*;q=0", false},
        {"br, *;q=0.1", true},
        {"gzip;q=0, *", false},
        {"x-gzip", true},
    };
    for (const auto& [header, accepted] : cases) {
        EXPECT_EQ(StaticFolder::acceptsGzip(header), accepted) << '"' << header << '"';
    }
}

TEST_F(StaticFiles, WasmTravelsGzippedOnlyWhenAccepted) {
    auto packed = client(false).Get("/skarvel.wasm", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200);
    EXPECT_EQ(packed->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed->get_header_value("Cache-Control"), "no-cache");
    // A quarter of the file is 13,895 bytes.
    EXPECT_LT(packed->body.size(), wasm.size() / 4);
    ASSERT_GE(packed->body.size(), 2u);
    // Every gzip stream begins with these two bytes, so the body really is packed and not just
    // labelled so.
    EXPECT_EQ(packed->body.substr(0, 2), "\x1f\x8b");

    // Decompressed once it is the file again: it was compressed once, not twice.
    auto unpacked = client(true).Get("/skarvel.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->body, wasm);

    auto plain = client(false).Get("/skarvel.wasm", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->body, wasm);
    // With one shared tag, a 304 could confirm a stored gzip body to a client that asked for the
    // plain one.
    EXPECT_NE(plain->get_header_value("ETag"), packed->get_header_value("ETag"))
        << "each representation has its own tag";

    auto png = client(false).Get("/icons/icon-192.png", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(png);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_FALSE(png->has_header("Content-Encoding")) << "PNG is compressed already";
}

TEST_F(StaticFiles, EntityTagAnswersNotModifiedUntilTheFileChanges) {
    auto first = client().Get("/skarvel.wasm", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    // The encoding must be the same as in the first request, since the tag belongs to the gzip
    // form.
    auto again = client().Get("/skarvel.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());

    writeFile(folder + "/site/skarvel.wasm", wasm + "a new build");
    // Moved two seconds ahead so that the time differs even where file times are coarse; the size
    // has grown by 11 bytes as well.
    std::filesystem::last_write_time(folder + "/site/skarvel.wasm",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
    auto rebuilt = client().Get("/skarvel.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}});
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->status, 200);
    EXPECT_EQ(rebuilt->body, wasm + "a new build");
    EXPECT_NE(rebuilt->get_header_value("ETag"), tag);
}

TEST_F(StaticFiles, FolderIndexConfigurationRoutesAndNothingOutside) {
    auto index = client().Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(index->body, "<!doctype html><title>page</title>");
    // This route is registered before the catch-all for files, so it answers although a folder is
    // being served.
    auto devpage = client().Get("/android/jsads1.aspx");
    ASSERT_TRUE(devpage);
    EXPECT_EQ(devpage->body, "devpage-reply");
    auto missing = client().Get("/nothing.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // Asked directly, so the odd paths arrive as written, with no HTTP client or server in
    // between.
    StaticFolder files(folder + "/site");
    // "/icons" is a folder without an index.html, and an empty path is not taken for "/".
    for (const char* path : {"/../secret.txt", "/icons/../../secret.txt", "..", "", "/icons"}) {
        EXPECT_EQ(files.get(path, "", "").status, 404) << path;
    }
    EXPECT_EQ(files.get("/./icons//icon-192.png", "", "").status, 200);
}

TEST_F(StaticFiles, LinksAreServedOnlyWhenTheyLeadInsideTheFolder) {
    // The links are made while the server runs. The relative target index.html is resolved from
    // the link's own folder, so it stays inside the site.
    std::filesystem::create_symlink("/", folder + "/site/root");
    std::filesystem::create_symlink(folder + "/secret.txt", folder + "/site/secret.txt");
    std::filesystem::create_symlink("index.html", folder + "/site/start.html");
    auto c = client();
    // The first path passes through a linked folder, the second is itself a link. Neither contains
    // "..", so looking at the path's text alone would let both through.
    for (const char* outside : {"/root/etc/passwd", "/secret.txt"}) {
        const auto res = c.Get(outside);
        ASSERT_TRUE(res) << outside;
        EXPECT_EQ(res->status, 404) << outside;
    }
    const auto inside = c.Get("/start.html");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200);
    EXPECT_EQ(inside->body, "<!doctype html><title>page</title>");
}

TEST_F(StaticFiles, RangesAreNotServedAndSeveralAreRefused) {
    auto c = client();
    // The server drops the range before the library can apply it, so the reply is an ordinary full
    // 200.
    const auto one = c.Get("/skarvel.wasm", {{"Range", "bytes=0-9"}});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->status, 200);
    EXPECT_EQ(one->body, wasm) << "the whole file, never a part under a 200";
    // Overlapping ranges would send the file once per range.
    std::string many = "bytes=0-";
    // Makes 201 ranges that each cover the whole file; honoured, they would come to about 11 MB
    // for a file of 55,580 bytes.
    for (int i = 0; i < 200; ++i) {
        many += ",0-";
    }
    const auto refused = c.Get("/skarvel.wasm", {{"Range", many}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 416);
    // Only a short refusal text may come back, no file content.
    EXPECT_LT(refused->body.size(), 100u);
}

TEST_F(StaticFiles, FilesComeCrossOriginIsolatedUnlessTurnedOff) {
    const std::pair<const char*, const char*> kIsolation[] = {
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Embedder-Policy", "require-corp"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    auto again = client().Get("/skarvel.wasm");
    ASSERT_TRUE(again);
    // Neither request names an encoding, so both ask for the same form of the file and the tag
    // matches.
    auto notModified = client().Get("/skarvel.wasm", {{"If-None-Match", again->get_header_value("ETag")}});
    ASSERT_TRUE(notModified);
    ASSERT_EQ(notModified->status, 304);
    for (const auto& [name, value] : kIsolation) {
        EXPECT_EQ(page->get_header_value(name), value) << name;
        // The handler sets these headers before it returns early for a reply without a body, and
        // that order must stay for a 304 to carry them.
        EXPECT_EQ(notModified->get_header_value(name), value) << name << " on a 304";
    }

    AdConfigOptions o;
    std::string error;
    // Going through the parser also tests the flag itself. This second server serves the same
    // folder on a port of its own.
    ASSERT_TRUE(
        parseAdConfigArgs({"--port", "0", "--serve-dir", folder + "/site", "--no-isolation"}, o, error))
        << error;
    AdConfigServer plain(o, [](const std::string&) {});
    ASSERT_GT(plain.start(), 0);
    auto bare = httplib::Client("127.0.0.1", plain.port()).Get("/");
    ASSERT_TRUE(bare);
    // Needed before the header checks: a 404 carries no isolation headers either, so without it a
    // missing page would pass them.
    EXPECT_EQ(bare->status, 200);
    for (const auto& [name, value] : kIsolation) {
        EXPECT_FALSE(bare->has_header(name)) << name;
    }
}
