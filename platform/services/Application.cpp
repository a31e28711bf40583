/*
 * Answers the game's questions about its surroundings: platform, network, language, version, data
 * folder and device id. Most answers come from a setting first and then from the environment or
 * the host functions, which hold the platform-specific part. The data folder and the device id are
 * worked out on first use and kept in members, and the id depends on the folder because its file
 * lives there. Opening a web address passes a strict check and a setting before it reaches the
 * host.
 */
#include "platform/services/Application.h"

#include "platform/core/PrivateFiles.h"
#include "platform/core/Random.h"
#include "platform/core/SettingRegistry.h"
#include "platform/services/ApplicationHost.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {
// The functions below look these up by the same key strings, so a key renamed here must be renamed
// there too.
const sk::SettingDecl kSettings[] = {
    sk::settingBool("app.open-urls", true, "open web addresses in the system's browser (off: only noted)"),
    sk::settingText("net.reachability", "local", "the network the game sees: local, carrier or none")
        .fromAddress(),
    sk::settingText("app.version", "0.1.0", "the version the game reports").fromAddress(),
    sk::settingText("app.data-dir", "", "the player's data folder (default: $XDG_DATA_HOME/skarvel)"),
    sk::settingText("app.language", "", "the system language the game sees (default: from the locale)")
        .fromAddress(),
    sk::settingText("app.device-id", "",
                    "the device id the game reports (default: a random one kept in the data folder)"),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

namespace sk {

const char* toString(RuntimePlatform platform) {
    switch (platform) {
    case RuntimePlatform::Android:
        return "Android";
    case RuntimePlatform::IOS:
        return "IOS";
    case RuntimePlatform::Desktop:
        return "Desktop";
    case RuntimePlatform::Web:
        return "Web";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new platform is not handled.
    return "Desktop";
}

std::string readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Strips trailing white space, including the carriage return of a file with Windows line ends.
    // A missing file simply gives an empty string.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only `text` is lowered, so `prefix` must be given in lower case. The cast matters
        // because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

/// The English name of a language code ("de" -> "German"), as the game's language setting names it.
std::string languageName(const std::string& locale) {
    std::string code;
    // Takes the leading letters only: "de_DE.UTF-8" gives "de", and "C.UTF-8" gives "c", which is
    // not in the table and ends as "Unknown".
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            break;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code == "zh") {
        // zh_TW, zh_HK and the Hant script are traditional; everything else simplified.
        bool traditional = locale.find("TW") != std::string::npos || locale.find("HK") != std::string::npos ||
                           locale.find("Hant") != std::string::npos;
        return traditional ? "ChineseTraditional" : "ChineseSimplified";
    }
    static const std::array<std::pair<const char*, const char*>, 41> names{{
        {"af", "Afrikaans"},     {"ar", "Arabic"},     {"eu", "Basque"},    {"be", "Belarusian"},
        {"bg", "Bulgarian"},     {"ca", "Catalan"},    {"cs", "Czech"},     {"da", "Danish"},
        {"nl", "Dutch"},         {"en", "English"},    {"et", "Estonian"},  {"fo", "Faroese"},
        {"fi", "Finnish"},       {"fr", "French"},     {"de", "German"},    {"el", "Greek"},
        {"he", "Hebrew"},        {"hu", "Hungarian"},  {"is", "Icelandic"}, {"id", "Indonesian"},
        {"it", "Italian"},       {"ja", "Japanese"},   {"ko", "Korean"},    {"lv", "Latvian"},
        {"lt", "Lithuanian"},    {"nb", "Norwegian"},  {"nn", "Norwegian"}, {"no", "Norwegian"},
        {"pl", "Polish"},        {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
        {"sh", "SerboCroatian"}, {"sk", "Slovak"},     {"sl", "Slovenian"}, {"es", "Spanish"},
        {"sv", "Swedish"},       {"th", "Thai"},       {"tr", "Turkish"},   {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},
    }};
    for (const auto& [c, name] : names) {
        if (code == c) {
            return name;
        }
    }
    return "Unknown";
}

} // namespace

Application::Application(Runtime& rt) : m_rt(rt) {
    hostPrepareIdentity();
}

Application::~Application() {
    hostReapLaunchers(m_children);
}

void Application::Quit() {
    m_rt.requestQuit();
}

// Accepts http and https in any letter case with something after the slashes; other schemes, such
// as file:, are refused before the host sees them.
bool Application::isWebAddress(const std::string& url) {
    std::string rest;
    if (startsWithNoCase(url, "https://")) {
        rest = url.substr(8);
    } else if (startsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') {
        return false; // no host
    }
    // Checks the whole address byte by byte. Bytes from 0x80 up pass, so unescaped UTF-8 text is
    // accepted.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false; // white space or control characters never belong in an address
        }
    }
    return true;
}

bool Application::launchesBrowser() const {
    return m_rt.settings().getBool("app.open-urls");
}

bool Application::OpenURL(const std::string& url) {
    if (!isWebAddress(url)) {
        m_rt.log().write("OpenURL refused (only http and https addresses are opened): " + url.substr(0, 200));
        return false;
    }
    // Noted before the setting is read, so an address counts as opened even when no browser is
    // launched; that case also returns true.
    m_opened.push_back(url);
    hostReapLaunchers(m_children);
    if (!launchesBrowser()) {
        return true;
    }
    return hostOpenUrl(url, m_rt.log(), m_children);
}

RuntimePlatform Application::platform() const {
    return hostPlatform();
}

NetworkReachability Application::internetReachability() const {
    // A value given to setReachability wins over the setting from then on. Without one the setting
    // is read again at each call.
    if (m_reachability) {
        return *m_reachability;
    }
    std::string v = m_rt.settings().get("net.reachability");
    if (v == "none") {
        return NetworkReachability::NotReachable;
    }
    if (v == "carrier") {
        return NetworkReachability::ViaCarrierDataNetwork;
    }
    // An unknown word is logged and treated as local, so a typing mistake does not cut the game
    // off.
    if (v != "local") {
        m_rt.log().write("net.reachability: unknown value '" + v + "', using local");
    }
    return NetworkReachability::ViaLocalAreaNetwork;
}

void Application::setReachability(NetworkReachability reachability) {
    m_reachability = reachability;
}

std::string Application::productName() const {
    return "Skarvel";
}

std::string Application::version() const {
    return m_rt.settings().get("app.version");
}

namespace {

/// The files and folders the program keeps in its data folder.
bool ownedDataFile(const std::string& name) {
    static constexpr const char* kExact[] = {"device.log",      "analytics.jsonl",
                                             "activity-signin", "activity-leaderboard.json",
                                             "ads-report.txt",  "asset-cache"};
    for (const char* n : kExact) {
        if (name == n) {
            return true;
        }
    }
    // rfind with position 0 is a prefix test. The prefixes cover names that vary: SQLite's side
    // files beside prefs.sqlite, and the uploader's batches and drop count under "analytics-". A
    // screenshot must also end in ".png".
    return name.rfind("prefs.sqlite", 0) == 0 || name.rfind("activity-", 0) == 0 ||
           name.rfind("analytics-", 0) == 0 ||
           (name.rfind("ScreenShot-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png");
}

} // namespace

// Settles the folder once and returns the kept path afterwards, so later changes to the setting or
// the environment have no effect on this object.
std::string Application::dataPath() const {
    if (!m_dataPath.empty()) {
        return m_dataPath;
    }
    std::string path = m_rt.settings().get("app.data-dir");
    // True only for the default location; a folder named in app.data-dir may hold files that are
    // not the program's, and tightenPrivateFiles is told which case it is.
    const bool ownFolder = path.empty();
    if (path.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // The XDG rules allow only absolute paths here, so a relative value is ignored and HOME is
        // tried. With neither, the folder is made under the working directory.
        if (xdg && xdg[0] == '/') {
            path = std::string(xdg) + "/skarvel";
        } else if (home && home[0]) {
            path = std::string(home) + "/.local/share/skarvel";
        } else {
            path = "skarvel-data";
        }
    }
    // "/data/game//" becomes "/data/game", while a lone "/" is kept. Callers add "/" and a file
    // name themselves.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // A failure is only logged: the path is still kept and returned, so later writes to it have to
    // handle their own errors.
    if (!makePrivateFolders(path)) {
        m_rt.log().write("data folder " + path + " could not be created: " + std::strerror(errno));
    }
    // What an older version (or a wide umask) left readable by others is made the player's own again.
    for (const std::string& change : tightenPrivateFiles(path, ownFolder, ownedDataFile)) {
        m_rt.log().write("data folder: made owner-only " + change);
    }
    m_dataPath = path;
    return m_dataPath;
}

std::string Application::systemLanguage() const {
    std::string setting = m_rt.settings().get("app.language");
    // Returned as written, without going through languageName, so the setting should hold a name
    // such as "German" and not "de".
    if (!setting.empty()) {
        return setting;
    }
    // The usual POSIX order. The first variable that is not empty decides, even if it gives
    // "Unknown": LC_ALL=C hides LANG=de_DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && v[0]) {
            return languageName(v);
        }
    }
    return "Unknown";
}

std::string Application::operatingSystem() const {
    return hostOperatingSystem();
}

std::string Application::deviceModel() const {
    return hostDeviceModel();
}

std::string Application::deviceUniqueIdentifier() const {
    // The setting wins whenever it is set, over the id kept in the data folder.
    if (std::string setting = m_rt.settings().get("app.device-id"); !setting.empty()) {
        return setting;
    }
    if (!m_deviceId.empty()) {
        return m_deviceId;
    }
    // A random id made once per user and kept in the data folder: stable across launches, tied to
    // nothing about the machine.
    const std::string file = dataPath() + "/device-id";
    std::string stored = readFirstLine(file.c_str());
    // Anything but exactly 32 hex digits, including the empty string from a missing file, is
    // replaced by a new id. Capitals are accepted.
    bool valid = stored.size() == 32;
    for (char c : stored) {
        valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    }
    if (valid) {
        m_deviceId = stored;
        return m_deviceId;
    }
    const std::string id = entropyHexId();
    // If the save fails, the id still holds for this run through m_deviceId, but the next start
    // finds no valid file and makes another.
    if (!writePrivateFile(file, id + "\n")) {
        m_rt.log().write("device id could not be saved to " + file);
    }
    m_deviceId = id;
    return m_deviceId;
}

} // namespace sk
