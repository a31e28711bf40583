// adconfig-server --tls: a self-signed certificate made on first use and kept, naming the addresses the
// server is reached at, which the game's HTTP client accepts once told to trust it (and not before).

#include "platform/services/HttpClient.h"
#include "platform/tls/SelfSignedCertificate.h"
#include "tools/adconfig-server/AdConfigServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using namespace sk;

namespace {

// Runs real servers on loopback and fetches from them over HTTPS, so certificate making, listening
// and the client's trust check are tested together. The fixture gives each test a fresh temporary
// folder, a Runtime whose settings name the CA file the client accepts, and a list of the server's
// log lines. A test starts a server, points http.ca-file at its certificatePath() and only then
// fetches, since both the path and the port are known only after start(). The option test needs no
// server.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AdConfigTls : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so the path is usable only after the call
        // succeeds.
        std::string base = std::filesystem::temp_directory_path().string() + "/skarvel-tls-XXXXXX";
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        folder = base;
        rt.settings().useEnvironment(false);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    AdConfigOptions options(const std::string& host = "127.0.0.1") {
        AdConfigOptions o;
        o.host = host;
        // Port 0 binds any free port; baseUrl() and port() give the real one.
        o.port = 0;
        o.tls = true;
        // With an empty tlsDir the server would fall back to defaultCertificateFolder(), outside
        // the folder that TearDown removes.
        o.tlsDir = folder + "/tls";
        o.devpage = "secure-devpage";
        return o;
    }

    // Builds a new client per call, so a setting changed between two fetches counts for the
    // second. Nothing else polls the client, hence the loop; after 15 seconds the request is
    // returned even if unfinished, which isDone() shows.
    std::shared_ptr<HttpRequest> fetch(const std::string& url) {
        HttpClient client(rt);
        auto req = client.get(url);
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!req->isDone() && std::chrono::steady_clock::now() < giveUp) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return req;
    }

    std::string folder;
    Runtime rt{{.echoLog = false}};
    std::vector<std::string> lines;
};

} // namespace

TEST_F(AdConfigTls, ServesHttpsWithItsOwnCertificateOnceTrusted) {
    AdConfigServer server(options(), [this](const std::string& l) { lines.push_back(l); });
    ASSERT_GT(server.start(), 0);
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    ASSERT_FALSE(server.certificatePath().empty());
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/tls/adconfig-server.key").c_str(), &st), 0);
    // The mask keeps the group and other bits: mode 0600 gives 0, mode 0640 gives 0040 and fails.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the private key must be readable by its owner only";

    auto untrusted = fetch(server.baseUrl() + "/android/jsads1.aspx");
    ASSERT_TRUE(untrusted->isDone());
    EXPECT_TRUE(untrusted->failed()) << "a self-signed certificate is refused until it is trusted";

    rt.settings().set("http.ca-file", server.certificatePath());
    auto trusted = fetch(server.baseUrl() + "/android/jsads1.aspx");
    ASSERT_TRUE(trusted->isDone());
    EXPECT_FALSE(trusted->failed()) << trusted->errorText();
    EXPECT_EQ(trusted->body(), "secure-devpage");
    // The same certificate names localhost too.
    auto byName = fetch("https://localhost:" + std::to_string(server.port()) + "/android/jsads1.aspx");
    EXPECT_FALSE(byName->failed()) << byName->errorText();
}

TEST_F(AdConfigTls, CertificateIsKeptAcrossStartsAndRemadeForANewAddress) {
    std::string first;
    {
        AdConfigServer server(options(), [this](const std::string& l) { lines.push_back(l); });
        ASSERT_GT(server.start(), 0);
        first = readFile(server.certificatePath());
    }
    {
        // The first server was stopped by its destructor at the end of its block; this one finds
        // the same tlsDir.
        AdConfigServer again(options(), [this](const std::string& l) { lines.push_back(l); });
        ASSERT_GT(again.start(), 0);
        EXPECT_EQ(readFile(again.certificatePath()), first) << "a phone that trusted it once keeps working";
    }
    // Another address of this machine (any 127.x address is local) is not in the stored certificate.
    AdConfigServer moved(options("127.0.0.2"), [this](const std::string& l) { lines.push_back(l); });
    ASSERT_GT(moved.start(), 0);
    EXPECT_NE(readFile(moved.certificatePath()), first);
    rt.settings().set("http.ca-file", moved.certificatePath());
    auto reply = fetch(moved.baseUrl() + "/android/jsads1.aspx");
    EXPECT_FALSE(reply->failed()) << reply->errorText();
    auto names = readFile(folder + "/tls/adconfig-server.names");
    EXPECT_NE(names.find("127.0.0.2\n"), std::string::npos);
    EXPECT_NE(names.find("127.0.0.1\n"), std::string::npos) << "the addresses named before are kept";
}

TEST_F(AdConfigTls, UnusableFolderFailsToStartWithAReason) {
    std::ofstream(folder + "/file") << "x";
    AdConfigOptions o = options();
    o.tlsDir = folder + "/file/tls"; // below a plain file: cannot be made
    AdConfigServer server(o, [this](const std::string& l) { lines.push_back(l); });
    // setUp() logs the reason and returns false before a port is bound, so the reason is the last
    // line logged.
    EXPECT_EQ(server.start(), -1);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("tls: cannot create the certificate folder"), std::string::npos)
        << lines.back();
}

TEST(AdConfigTlsOptions, TlsFlagsParse) {
    AdConfigOptions o;
    std::string error;
    // A bare --tls takes no value, so --tls-dir after it is read as an option of its own.
    ASSERT_TRUE(parseAdConfigArgs({"--tls", "--tls-dir", "/tmp/x", "--port", "8443"}, o, error)) << error;
    EXPECT_TRUE(o.tls);
    EXPECT_EQ(o.tlsDir, "/tmp/x");
    EXPECT_EQ(o.port, 8443);
    AdConfigOptions off;
    // Only the "=" form can turn the flag off: in "--tls false" the second word would be an
    // unexpected argument.
    ASSERT_TRUE(parseAdConfigArgs({"--tls=false"}, off, error)) << error;
    EXPECT_FALSE(off.tls);
    EXPECT_FALSE(parseAdConfigArgs({"--tls=maybe"}, off, error));
}
