/*
 * Builds an elliptic-curve key and an X.509 certificate in memory for TLS tests. The constructor
 * does all the work, so the object is signed and ready once it exists, and writePem can then copy
 * the certificate, without its key, to a file. The object owns both OpenSSL handles until it is
 * destroyed.
 */
#pragma once
// A certificate made at test time: self-signed, for one DNS name, valid from a minute ago for an hour
// unless told otherwise (an expired one for refusal tests).

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>
#include <utility>

namespace sktest {

struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;

    /// `validFrom` and `validTo` are seconds from now.
    explicit TestCertificate(const std::string& dnsName = "localhost", long validFrom = -60,
                             long validTo = 3600) {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), validFrom);
        X509_gmtime_adj(X509_getm_notAfter(cert), validTo);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1, -1, 0);
        // The issuer is the certificate's own subject, which together with signing by its own key
        // makes it self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        const std::string altName = "DNS:" + dnsName;
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, altName.c_str()},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // The certificate stores a copy, so ext is still ours to free on each pass.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing comes last because the signature covers the fields and extensions set above.
        X509_sign(cert, key, EVP_sha256());
    }
    ~TestCertificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // A copy would free the same two handles a second time.
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    void writePem(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

} // namespace sktest
