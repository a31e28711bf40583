#pragma once
// A server's own TLS certificate (the development server's, the game service's): self-signed, made on first
// use in a folder of its own and used again afterwards, so a phone that accepted (or was told to trust) it
// once keeps working. It names localhost, 127.0.0.1 and every address the server is reached at on this
// machine's network; when an address is missing from the stored certificate (another network), a new one is
// made.

#include <string>
#include <string_view>
#include <vector>

namespace sk {

struct CertificateFiles {
    std::string certificate; ///< PEM certificate (the phone's browser may be told to trust this one)
    std::string key;         ///< PEM private key, readable by its owner only
    bool created = false;    ///< made by this call rather than found
};

/// The IPv4 addresses of this machine's network interfaces (loopback included).
std::vector<std::string> localAddresses();

/// Finds or makes the certificate in `folder` (created, owner-only) for the names "localhost" and
/// `addresses`, in the files `<baseName>.crt`, `<baseName>.key` and `<baseName>.names`. False with
/// `error` set when the folder or the files cannot be made.
bool ensureSelfSignedCertificate(const std::string& folder, const std::vector<std::string>& addresses,
                                 CertificateFiles& files, std::string& error,
                                 std::string_view baseName = "adconfig-server");

/// The folder used when none is given: $XDG_DATA_HOME/skarvel/<name>, else ~/.local/share/skarvel/<name>.
std::string defaultCertificateFolder(std::string_view name = "adconfig-tls");

} // namespace sk
