// The client checks certificates and host names: a local TLS server with a freshly made certificate
// for "localhost" is refused until that certificate is trusted, and even then only under its name.

#include "platform/services/HttpClient.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace sk;

namespace {

/// A self-signed certificate for DNS name "localhost", with its key.
struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    TestCertificate() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
    }
    ~TestCertificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    void writePem(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

class Https : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(certificate.key, nullptr);
        server = std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key);
        ASSERT_TRUE(server->is_valid());
        server->Get("/android/jsads1.aspx", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        // One request per connection: every fetch opens a connection of its own and checks the peer.
        server->set_keep_alive_max_count(1);
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->listen_after_bind(); });
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server->is_running() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rt.settings().useEnvironment(false);
    }
    void TearDown() override {
        client.reset(); // closes kept-alive connections so the server can stop at once
        server->stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

    std::shared_ptr<HttpRequest> fetch(const std::string& host) {
        auto req = client->get("https://" + host + ":" + std::to_string(port) + "/android/jsads1.aspx");
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!req->isDone() && std::chrono::steady_clock::now() < giveUp) {
            client->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return req;
    }

    TestCertificate certificate;
    sktest::TempDir dir;
    Runtime rt{{.echoLog = false}};
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>(rt);
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
};

} // namespace

TEST_F(Https, UnknownCertificateIsRefused) {
    auto req = fetch("localhost");
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->failed());
    EXPECT_TRUE(req->body().empty());
    EXPECT_FALSE(req->errorText().empty());
}

TEST_F(Https, TrustedCertificateWorksOnlyUnderItsName) {
    certificate.writePem(dir.file("ca.pem"));
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    auto good = fetch("localhost");
    ASSERT_TRUE(good->isDone());
    EXPECT_FALSE(good->failed()) << good->errorText();
    EXPECT_EQ(good->body(), "secure");

    auto wrongName = fetch("127.0.0.1"); // the certificate names localhost only
    ASSERT_TRUE(wrongName->isDone());
    EXPECT_TRUE(wrongName->failed());
}

TEST_F(Https, CaFileIsReadOnceNotForEachConnection) {
    certificate.writePem(dir.file("ca.pem"));
    rt.settings().set("http.ca-file", dir.file("ca.pem"));
    auto first = fetch("localhost");
    ASSERT_TRUE(first->isDone());
    EXPECT_FALSE(first->failed()) << first->errorText();
    // The file is gone, yet the next connection still verifies the server: the store was kept.
    ASSERT_TRUE(std::filesystem::remove(dir.file("ca.pem")));
    auto second = fetch("localhost");
    ASSERT_TRUE(second->isDone());
    EXPECT_FALSE(second->failed()) << second->errorText();
    EXPECT_EQ(second->body(), "secure");
}
