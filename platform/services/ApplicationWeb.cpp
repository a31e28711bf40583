// What Application asks of the browser: opening an address in a new tab and describing the browser and
// the system it runs on. The desktop build uses ApplicationDesktop.cpp.

#include "platform/services/ApplicationHost.h"

#include <emscripten.h>

#include <cstdlib>

// clang-format off
EM_JS(int, skOpenUrl, (const char* url), {
    try {
        window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
        // With noopener the browser hands back null even when the tab opened; only an exception says no.
        return 1;
    } catch (e) {
        return 0;
    }
});

// The detailed user agent data (the phone's model, the system's version) come from a promise: asked for
// when the application starts, they are there by the time the identity is read (after the consent).
EM_JS(void, skPrepareUserAgentData, (), {
    try {
        const data = navigator.userAgentData;
        if (data && data.getHighEntropyValues && !Module.skUserAgentData) {
            Module.skUserAgentData = {};
            data.getHighEntropyValues([ "model", "platformVersion" ])
                .then(function(v) { Module.skUserAgentData = v || {}; })
                .catch(function() {});
        }
    } catch (e) {
    }
});

EM_JS(char*, skUserAgentText, (int which), {
    let text = "";
    try {
        const ua = navigator.userAgent || "";
        const detail = Module.skUserAgentData || {};
        if (which === 1 && detail.model) {
            text = (detail.mobile ? "Mobile " : "") + detail.model;
        } else if (which === 0 && detail.platform && detail.platformVersion) {
            text = detail.platform + " " + detail.platformVersion;
            const brands = detail.brands || [];
            for (let i = 0; i < brands.length; i++) {
                if (!new RegExp("Not.?A.?Brand", "i").test(brands[i].brand)) {
                    text += " / " + brands[i].brand + " " + brands[i].version;
                    break;
                }
            }
        } else if (which === 0) {
            const systems = [["Android ([0-9.]+)", "Android"], ["iPhone OS ([0-9_]+)", "iOS"],
                             ["CPU OS ([0-9_]+)", "iPadOS"], ["Mac OS X ([0-9_.]+)", "macOS"],
                             ["Windows NT ([0-9.]+)", "Windows"], ["CrOS [^ ]+ ([0-9.]+)", "ChromeOS"],
                             ["Linux", "Linux"]];
            let system = "Unknown";
            for (let i = 0; i < systems.length; i++) {
                const m = ua.match(new RegExp(systems[i][0]));
                if (m) {
                    system = m[1] ? systems[i][1] + " " + m[1].split("_").join(".") : systems[i][1];
                    break;
                }
            }
            const browsers = [["Edg/([0-9.]+)", "Edge"], ["(?:Chrome|Chromium|CriOS)/([0-9.]+)", "Chrome"],
                              ["Firefox/([0-9.]+)", "Firefox"], ["Version/([0-9.]+).*Safari", "Safari"]];
            let browser = "Browser";
            for (let i = 0; i < browsers.length; i++) {
                const m = ua.match(new RegExp(browsers[i][0]));
                if (m) {
                    browser = browsers[i][1] + " " + m[1];
                    break;
                }
            }
            text = system + " / " + browser;
        } else {
            const mobile = new RegExp("Mobi|Android|iPhone|iPad").test(ua) ? "Mobile" : "Desktop";
            const platform = navigator.platform || "";
            text = platform ? mobile + " " + platform : mobile;
        }
    } catch (e) {
        text = "Unknown";
    }
    const n = lengthBytesUTF8(text) + 1;
    const buf = _malloc(n);
    stringToUTF8(text, buf, n);
    return buf;
});
// clang-format on

namespace sk {

namespace {

std::string take(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

} // namespace

bool hostOpenUrl(const std::string& url, DeviceLog& log, std::vector<pid_t>& /*launchers*/) {
    // With noopener the browser gives the new page no handle on this one.
    if (skOpenUrl(url.c_str()) == 0) {
        log.write("OpenURL: the browser did not open a new tab");
        return false;
    }
    return true;
}

void hostReapLaunchers(std::vector<pid_t>& /*launchers*/) {}

RuntimePlatform hostPlatform() {
    return RuntimePlatform::Web;
}

void hostPrepareIdentity() {
    skPrepareUserAgentData();
}

std::string hostOperatingSystem() {
    return take(skUserAgentText(0));
}

std::string hostDeviceModel() {
    return take(skUserAgentText(1));
}

} // namespace sk
