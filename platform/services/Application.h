#pragma once
// The application as the game sees it: quitting, opening web addresses, the platform it runs on,
// network reachability, product name and version, and the per-user data folder.

#include "platform/scene/Runtime.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sk {

enum class RuntimePlatform { Android, IOS, Desktop, Web };
enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

const char* toString(RuntimePlatform platform);

class Application {
public:
    explicit Application(Runtime& rt);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Asks the front-end to end the loop after this frame.
    void Quit();
    /// Opens an http or https address in the system browser; anything else is refused and logged.
    /// Every accepted address is recorded (openedUrls) before it is handed to the system.
    bool OpenURL(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return m_opened; }
    /// Whether OpenURL hands addresses to the system browser (on by default on the desktop; tests
    /// switch it off with the setting "app.open-urls" = false).
    bool launchesBrowser() const;
    /// True for an http:// or https:// address with a host and no white space or control characters.
    static bool isWebAddress(const std::string& url);

    RuntimePlatform platform() const;
    /// The desktop reports a local network unless the setting "net.reachability" (none, carrier,
    /// local) or setReachability() says otherwise.
    NetworkReachability internetReachability() const;
    void setReachability(NetworkReachability reachability);

    std::string productName() const;
    /// "0.1.0", or the setting "app.version".
    std::string version() const;
    /// The per-user data folder ($XDG_DATA_HOME/skarvel or ~/.local/share/skarvel, or the setting
    /// "app.data-dir"), created on first use.
    std::string dataPath() const;

    std::string systemLanguage() const;
    std::string operatingSystem() const;
    std::string deviceModel() const;
    std::string deviceUniqueIdentifier() const;

private:
    void reapChildren();

    Runtime& m_rt;
    std::vector<pid_t> m_children; ///< launcher processes not reaped yet
    std::vector<std::string> m_opened;
    std::optional<NetworkReachability> m_reachability;
    mutable std::string m_dataPath;
    mutable std::string m_deviceId;
};

} // namespace sk
