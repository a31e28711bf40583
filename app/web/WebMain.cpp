// skarvel in the browser: builds the engine with the browser's services and hands the frames to the
// browser's animation loop. A few settings may come from the page's address, one "set=name=value" query
// parameter each (for example ?set=unitsdk.show=completed); see app/PageSettings.h. The ad
// configuration server is the server that served the page, and text is drawn with the fonts packed into
// the page.
//
// A tiny read-only hook for tests and for looking at a running page from the browser's console:
//   Module.ccall('skarvel_debug_state', 'string')          {"scene": ..., "frame": ..., ...}
//   Module.ccall('skarvel_debug_object', 'string', ['string', 'string'], ['PlayerCar', 'MainCamera'])
//   Module.ccall('skarvel_debug_frame', 'string')          {"frame": ..., "hash": ...} of the drawn frame
// and for replays: the newest kept run as hex (skarvel_replay_latest), and, on a page opened with
// ?set=web.replay-check=true (which starts no game, so that nothing else runs on the thread),
// skarvel_verify_replay(hex) with the line `skarvel --replay` prints.

#include "ads/engine/AdTrace.h"
#include "ads/inspector/AdInspector.h"
#include "app/Engine.h"
#include "app/LeaderboardOverlay.h"
#include "app/PageSettings.h"
#include "app/web/WebFrontEnd.h"
#include "gameplay/ScoreIndicater.h"
#include "platform/audio/WebAudioOutput.h"
#include "platform/core/Error.h"
#include "platform/core/Random.h"
#include "platform/core/SettingRegistry.h"
#include "platform/jni/DesktopActivity.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiWidget.h"
#include "replay/Replay.h"
#include "replay/ReplayFile.h"
#include "replay/ReplayStore.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {
const sk::SettingDecl kSettings[] = {
    sk::settingBool("web.replay-check", false, "the page only verifies replays (skarvel_verify_replay)")
        .fromAddress(),
    sk::settingInt("web.seed", "0", 0, 9.0e15, "the road's seed (0: a fresh road at every visit)")
        .fromAddress(),
    sk::settingText("web.scene", "", "the scene the page starts with (default: the first)").fromAddress(),
};
SK_DECLARE_SETTINGS(kSettings);
} // namespace

// clang-format off
// "name=value\n" for each "set" parameter of the page's address.
EM_JS(char*, skPageSettings, (void), {
    let out = "";
    try {
        new URLSearchParams(location.search).getAll("set").forEach(function(pair) {
            if (pair.indexOf("\n") < 0 && pair.indexOf("=") > 0) {
                out += pair + "\n";
            }
        });
    } catch (e) {}
    const n = lengthBytesUTF8(out) + 1;
    const buf = _malloc(n);
    stringToUTF8(out, buf, n);
    return buf;
});

EM_JS(char*, skPageOrigin, (void), {
    const origin = (location.protocol === "http:" || location.protocol === "https:") ? location.origin : "";
    const n = lengthBytesUTF8(origin) + 1;
    const buf = _malloc(n);
    stringToUTF8(origin, buf, n);
    return buf;
});

// The ad inspector's report, offered as a download of a text file.
EM_JS(void, skDownloadText, (const char* name, const char* text), {
    try {
        const url = URL.createObjectURL(new Blob([UTF8ToString(text)], {type: "text/plain"}));
        const a = document.createElement("a");
        a.href = url;
        a.download = UTF8ToString(name);
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
    } catch (e) {}
});

EM_JS(void, skPageFailed, (const char* text), {
    if (typeof Module.onSkarvel === "function") {
        Module.onSkarvel("failed", UTF8ToString(text));
    }
});
// clang-format on

namespace {

std::unique_ptr<sk::app::WebFrontEnd> g_frontEnd;

std::string takeText(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

/// JSON string literal of a text (the hook's answers).
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

/// ',"leaderboard":"online"|"loading"|"offline"' while the leaderboard is up, else ',"leaderboard":null'.
std::string leaderboardState(sk::Runtime& rt) {
    const auto* board = rt.findSystem<sk::app::LeaderboardOverlay>();
    if (!board || !board->showing()) {
        return ",\"leaderboard\":null";
    }
    using Mode = sk::app::LeaderboardOverlay::Mode;
    const Mode m = board->mode();
    return std::string(",\"leaderboard\":\"") +
           (m == Mode::Online    ? "online"
            : m == Mode::Loading ? "loading"
                                 : "offline") +
           "\"";
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

/// Takes the page address's settings; returns what stops the page (a name no setting has), or "".
std::string applyPageSettings(sk::Settings& settings, sk::DeviceLog& log) {
    const std::string pairs = takeText(skPageSettings());
    std::string unknown;
    size_t pos = 0;
    while (pos < pairs.size()) {
        const size_t end = pairs.find('\n', pos);
        const std::string pair = pairs.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        if (!sk::SettingRegistry::find(name)) {
            if (unknown.empty()) {
                unknown = sk::SettingRegistry::check(name.substr(0, 80), "", "from the page address");
            }
        } else if (sk::settableFromAddress(name)) {
            settings.set(name, pair.substr(eq + 1));
        } else {
            log.write("web: the page address may not set '" + name.substr(0, 80) + "'; ignored");
        }
        pos = end + 1;
    }
    // The page's own server answers the configuration posts and the game service.
    for (const char* name : {"adconfig.base-url", "service.base-url"}) {
        if (!settings.has(name)) {
            const std::string origin = takeText(skPageOrigin());
            if (!origin.empty()) {
                settings.set(name, origin);
            }
        }
    }
    if (!settings.has("render.fonts")) {
        // The desktop's chain, cut down to the game's characters (app/web/subset-fonts.py).
        settings.set("render.fonts",
                     "/fonts/DejaVuSans.ttf:/fonts/DroidSansFallbackFull.ttf:/fonts/DroidSansFallback.ttf");
    }
    if (!settings.has("render.fonts.bold")) {
        settings.set("render.fonts.bold", "/fonts/DejaVuSans-Bold.ttf");
    }
    return unknown;
}

} // namespace

extern "C" {

/// The active scene, whether the game is paused (a full-screen ad, the pause screen), the frame count,
/// the run's score, the screen size, the
/// acceleration read last, the median frame step and present times, how frames reach the canvas
/// ("webgl2", "webgl1", "canvas2d" or "none" before the first) and the threads the frame is drawn on.
EMSCRIPTEN_KEEPALIVE const char* skarvel_debug_state() {
    static std::string out;
    if (!g_frontEnd || !g_frontEnd->runtime()) {
        out = std::string("{\"ended\":") + (g_frontEnd && g_frontEnd->ended() ? "true" : "false") + "}";
        return out.c_str();
    }
    sk::Runtime& rt = *g_frontEnd->runtime();
    out =
        "{\"ended\":false,\"paused\":" + std::string(rt.paused() ? "true" : "false") +
        ",\"scene\":" + quoted(rt.activeSceneName()) + ",\"frame\":" + std::to_string(rt.time().frameCount) +
        ",\"score\":" + std::to_string(sk::ScoreIndicater::ScoreCount) + ",\"screen\":[" +
        number(rt.screenSize().x) + "," + number(rt.screenSize().y) + "],\"acceleration\":[" +
        number(rt.input().acceleration.x) + "," + number(rt.input().acceleration.y) + "," +
        number(rt.input().acceleration.z) + "],\"stepMedianMs\":" + number(g_frontEnd->stepTimes().median()) +
        ",\"presentMedianMs\":" + number(g_frontEnd->presentTimes().median()) +
        ",\"frameTimes\":" + std::to_string(g_frontEnd->stepTimes().count()) + ",\"present\":\"" +
        g_frontEnd->presentPath() +
        "\",\"threads\":" + std::to_string(rt.system<sk::RenderSystem>().drawingThreads()) +
        leaderboardState(rt) + "}";
    return out.c_str();
}

/// The game frame the framebuffer shows and a 64-bit FNV-1a hash of its pixels, as
/// {"frame":N,"width":W,"height":H,"hash":"16 hex digits"}: two programs that draw the same frame give
/// the same hash.
EMSCRIPTEN_KEEPALIVE const char* skarvel_debug_frame() {
    static std::string out;
    out = "null";
    if (!g_frontEnd || !g_frontEnd->runtime()) {
        return out.c_str();
    }
    sk::Runtime& rt = *g_frontEnd->runtime();
    const sk::Framebuffer& fb = rt.system<sk::RenderSystem>().frame();
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const std::size_t count = static_cast<std::size_t>(fb.width()) * static_cast<std::size_t>(fb.height());
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ fb.pixels()[i]) * 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    out = "{\"frame\":" + std::to_string(rt.time().frameCount) + ",\"width\":" + std::to_string(fb.width()) +
          ",\"height\":" + std::to_string(fb.height()) + ",\"hash\":\"" + hex + "\"}";
    return out.c_str();
}

/// The newest kept replay of this page's runs as hex digits, or "" when there is none.
EMSCRIPTEN_KEEPALIVE const char* skarvel_replay_latest() {
    static std::string out;
    out.clear();
    const auto* store = g_frontEnd && g_frontEnd->runtime()
                            ? g_frontEnd->runtime()->findService<sk::replay::ReplayStore>()
                            : nullptr;
    const auto runs = store ? sk::replay::ReplayStore::keptRuns(store->folder()) : std::vector<std::string>{};
    if (runs.empty()) {
        return out.c_str();
    }
    if (auto bytes = sk::replay::readReplayFile(runs.back())) {
        static const char* hex = "0123456789abcdef";
        for (std::uint8_t b : *bytes) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out.c_str();
}

/// Plays a replay (hex digits) again in this build and returns the line of the result. Only on a page
/// that runs no game (web.replay-check): a verification's runtime starts the class-wide game state
/// afresh on its thread.
EMSCRIPTEN_KEEPALIVE const char* skarvel_verify_replay(const char* hex) {
    static std::string out;
    if (g_frontEnd) {
        out = "replay: not on a page that plays the game (open it with ?set=web.replay-check=true)";
        return out.c_str();
    }
    std::vector<std::uint8_t> bytes;
    const std::string text = hex ? hex : "";
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
    }
    out = sk::replay::verify(bytes, 2ull * sk::replay::kMaxFrames).message;
    return out.c_str();
}

/// An object by name: its world position, whether it is active, and the pixel (origin bottom-left) at
/// which it is on screen: a widget's centre, else where the camera on the object named `camera` shows it
/// (the first active camera when that is empty or not found), as
/// {"x":..,"y":..,"z":..,"active":..,"screen":[..,..]}; null when there is no such object.
EMSCRIPTEN_KEEPALIVE const char* skarvel_debug_object(const char* name, const char* camera) {
    static std::string out;
    out = "null";
    if (!g_frontEnd || !g_frontEnd->runtime() || !name) {
        return out.c_str();
    }
    sk::Runtime& rt = *g_frontEnd->runtime();
    sk::SceneObject* obj = rt.find(name);
    if (!obj) {
        return out.c_str();
    }
    const sk::Vec3 p = obj->transform().position();
    out = "{\"x\":" + number(p.x) + ",\"y\":" + number(p.y) + ",\"z\":" + number(p.z) +
          ",\"active\":" + (obj->activeInHierarchy() ? "true" : "false");
    // A widget is where the UI canvas puts it; anything else is where the camera shows it.
    const sk::UiCanvas canvas = rt.system<sk::UiSystem>().canvas();
    std::optional<sk::Rect> widget;
    if (const auto* button = obj->getComponent<sk::UiButton>()) {
        widget = button->pixelRect(canvas);
    } else if (const auto* w = obj->getComponent<sk::UiWidget>()) {
        widget = w->pixelRect(canvas);
    }
    if (widget) {
        out += ",\"screen\":[" + number(widget->x + widget->width / 2) + "," +
               number(canvas.screen.y - (widget->y + widget->height / 2)) + "]}";
        return out.c_str();
    }
    const sk::Camera* cam = nullptr;
    if (camera && *camera) {
        if (sk::SceneObject* camObj = rt.find(camera)) {
            cam = camObj->getComponent<sk::Camera>();
        }
    }
    if (!cam) {
        const auto& cameras = rt.system<sk::RenderSystem>().activeCameras();
        cam = cameras.empty() ? nullptr : cameras.front();
    }
    if (cam) {
        const sk::Vec3 s = cam->worldToScreenPoint(p);
        out += ",\"screen\":[" + number(s.x) + "," + number(s.y) + "]";
    }
    out += "}";
    return out.c_str();
}
}

int main() {
    sk::declareEverySetting();
    sk::RuntimeOptions options;
    options.screenWidth = 450;
    options.screenHeight = 800;
    auto rt = std::make_unique<sk::Runtime>(options);
    const std::string unknown = applyPageSettings(rt->settings(), rt->log());
    // A misspelt name or a bad number in the address stops the page with the reason, as it stops the
    // desktop program.
    if (const std::string bad = unknown.empty() ? rt->settings().checkGiven("the page address") : unknown;
        !bad.empty()) {
        std::fprintf(stderr, "skarvel: %s\n", bad.c_str());
        skPageFailed(bad.c_str());
        return 1;
    }
    if (rt->settings().getBool("web.replay-check")) {
        return 0; // a page that only verifies replays (skarvel_verify_replay)
    }
    // A fresh road at every visit, unless the address names one (?set=web.seed=N).
    const long long seed = rt->settings().getInt("web.seed");
    rt->random().setSeed(seed > 0 ? static_cast<std::uint64_t>(seed) : sk::entropySeed());
    try {
        sk::app::EngineConfig config;
        config.audio = std::make_unique<sk::WebAudioOutput>();
        config.replaysOnThread = false; // files live on the page's thread (its workers only draw)
        sk::app::installEngine(*rt, std::move(config));
        if (rt->settings().getBool("ads.inspector")) {
            sk::installAdTrace(*rt);
            rt->system<sk::AdInspector>().setExport([](const std::string& text) {
                skDownloadText("ads-report.txt", text.c_str());
                return std::string("report downloaded as ads-report.txt");
            });
        }
        const std::string first = sk::app::registerScenes(*rt);
        const std::string start = rt->settings().given("web.scene").value_or(first);
        rt->loadSceneNow(start);
    } catch (const sk::EngineError& e) {
        std::fprintf(stderr, "skarvel: %s\n", e.what());
        skPageFailed(e.what());
        return 1;
    }
    g_frontEnd = std::make_unique<sk::app::WebFrontEnd>(std::move(rt));
    g_frontEnd->run();
    return 0;
}
