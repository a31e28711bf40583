/*
 * Keeps a self-signed certificate and its key on disk and makes new ones when the stored pair no
 * longer covers the wanted addresses. ensureSelfSignedCertificate compares those addresses with
 * the .names list beside the pair; on a mismatch makeCertificate builds, signs and writes all
 * three files. localAddresses and defaultCertificateFolder give callers values to pass in.
 */
#include "platform/tls/SelfSignedCertificate.h"

#include "platform/core/PrivateFiles.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sk {

namespace {

/// Browsers refuse server certificates valid for longer than 825 days.
constexpr long kValidDays = 825;

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing or unreadable file gives an empty set, which the caller treats as a certificate that
// names nothing.
std::set<std::string> readNames(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            names.insert(line);
        }
    }
    return names;
}

/// Opens `path` for writing with `mode` (so a key is never readable by others, even briefly).
std::FILE* createFile(const std::string& path, mode_t mode) {
    // open applies the mode only to a file it creates, and less the umask; the fchmod that follows
    // sets the exact mode on a file that already existed too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return nullptr;
    }
    ::fchmod(fd, mode);
    std::FILE* f = ::fdopen(fd, "w");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes both.
    if (!f) {
        ::close(fd);
    }
    return f;
}

bool addExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) {
        return false;
    }
    // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
    // worked. Position -1 appends it.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool makeCertificate(const std::string& folder, const std::string& baseName,
                     const std::set<std::string>& addresses, std::string& error) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        error = "cannot make a key";
        return false;
    }
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(cert.get(), 2);
    // A random serial number, so a browser that saw an earlier certificate does not mix the two up.
    unsigned char serial[16];
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(serial), sizeof serial);
    // The first byte is the most significant one. Clearing its top bit (0xFF becomes 0x7F) keeps
    // the serial within 127 bits.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past lets a device whose clock runs slightly behind accept the new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Skarvel development server"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    std::string altNames = "DNS:localhost";
    for (const auto& a : addresses) {
        altNames += ",IP:" + a;
    }
    if (!addExtension(cert.get(), NID_subject_alt_name, altNames) ||
        !addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !addExtension(cert.get(), NID_ext_key_usage, "serverAuth")) {
        error = "cannot describe the certificate's names";
        return false;
    }
    // Signing comes after every field and extension is set, since the signature covers them all.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = "cannot sign the certificate";
        return false;
    }
    const std::string keyPath = folder + "/" + baseName + ".key";
    const std::string certPath = folder + "/" + baseName + ".crt";
    std::FILE* kf = createFile(keyPath, 0600);
    // No cipher or passphrase is given, so the key is stored unencrypted and relies on the 0600
    // mode.
    if (!kf || PEM_write_PrivateKey(kf, key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        if (kf) {
            std::fclose(kf);
        }
        error = "cannot write " + keyPath;
        return false;
    }
    std::fclose(kf);
    std::FILE* cf = createFile(certPath, 0644);
    if (!cf || PEM_write_X509(cf, cert.get()) != 1) {
        if (cf) {
            std::fclose(cf);
        }
        error = "cannot write " + certPath;
        return false;
    }
    std::fclose(cf);
    // One address per line, in the form readNames reads back on a later call. localhost is not
    // listed because every certificate names it.
    const std::string namesPath = folder + "/" + baseName + ".names";
    std::ofstream names(namesPath, std::ios::trunc);
    for (const auto& a : addresses) {
        names << a << '\n';
    }
    if (!names) {
        error = "cannot write " + namesPath;
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> localAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {"127.0.0.1"};
    }
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface may have no address at all, so the pointer is checked before its family;
        // anything but IPv4 is skipped.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            out.emplace_back(text);
        }
    }
    ::freeifaddrs(list);
    if (std::find(out.begin(), out.end(), "127.0.0.1") == out.end()) {
        out.emplace_back("127.0.0.1");
    }
    return out;
}

// A relative or empty XDG_DATA_HOME is ignored. Without a usable HOME either, the result is the
// bare name, relative to the working directory.
std::string defaultCertificateFolder(std::string_view name) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') {
        return std::string(xdg) + "/skarvel/" + std::string(name);
    }
    if (home && home[0]) {
        return std::string(home) + "/.local/share/skarvel/" + std::string(name);
    }
    return std::string(name);
}

bool ensureSelfSignedCertificate(const std::string& folder, const std::vector<std::string>& addresses,
                                 CertificateFiles& files, std::string& error, std::string_view baseName) {
    const std::string base(baseName);
    if (folder.empty() || !makePrivateFolders(folder)) {
        error = "cannot create the certificate folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    files.certificate = folder + "/" + base + ".crt";
    files.key = folder + "/" + base + ".key";
    files.created = false;
    std::set<std::string> wanted(addresses.begin(), addresses.end());
    // Loopback is always wanted, so this set is never empty and a missing or empty .names file
    // cannot pass the check below.
    wanted.insert("127.0.0.1");
    if (fileExists(files.certificate) && fileExists(files.key)) {
        const std::set<std::string> named = readNames(folder + "/" + base + ".names");
        // std::includes needs sorted ranges, which std::set provides. Extra stored names do no
        // harm: stored {A, B} serves wanted {A}, while wanted {A, C} leads to a new certificate
        // for {A, B, C}.
        if (std::includes(named.begin(), named.end(), wanted.begin(), wanted.end())) {
            return true;
        }
        // Keep every address the old certificate named, so a phone on the other network keeps working.
        wanted.insert(named.begin(), named.end());
    }
    if (!makeCertificate(folder, base, wanted, error)) {
        return false;
    }
    files.created = true;
    return true;
}

} // namespace sk
