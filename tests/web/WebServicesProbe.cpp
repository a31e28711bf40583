// The browser back-ends, compiled for node and driven from tests/web/services.test.mjs: the fetch
// transport of the HTTP client (against the real development server), the localStorage preference
// store (against a Storage that the test controls), the device-motion conversion, the canvas layout and
// the rasteriser's WebAssembly SIMD row functions against their per-pixel formulas.
// Each export does one step and answers in JSON, so the test (in JavaScript, with the event loop that
// fetch needs) decides when to poll.

#include "app/web/WebFrontEnd.h"
#include "app/web/WebInput.h"
#include "platform/core/DeviceLog.h"
#include "platform/render/RasterKernels.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PreferenceStoreWeb.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Probe {
    sk::Runtime rt{{.echoLog = false}};
    std::unique_ptr<sk::HttpClient> http = std::make_unique<sk::HttpClient>(rt);
    std::vector<std::shared_ptr<sk::HttpRequest>> requests;
    sk::DeviceLog prefsLog;
    std::unique_ptr<sk::LocalStoragePreferenceStore> prefs;
};

std::unique_ptr<Probe> g_probe;
std::string g_out;

Probe& probe() {
    if (!g_probe) {
        g_probe = std::make_unique<Probe>();
        g_probe->rt.settings().useEnvironment(false);
        g_probe->prefsLog.setEcho(false);
    }
    return *g_probe;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c); // bytes, so the test sees them exactly
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string number(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

const char* answer(std::string text) {
    g_out = std::move(text);
    return g_out.c_str();
}

} // namespace

extern "C" {

/// Runs every row function of the rasteriser on random rows of many lengths (the vector body and the
/// scalar ends) and answers {"simd": built with WebAssembly SIMD, "rows": rows checked, "wrong": the
/// checks whose pixels differ from the per-pixel formulas, by name and length}.
EMSCRIPTEN_KEEPALIVE const char* probe_raster_kernels() {
    static std::string out;
    uint32_t state = 12345;
    const auto rnd = [&] {
        state = state * 1664525u + 1013904223u;
        return state ^ (state >> 15);
    };
    std::string wrong;
    int rows = 0;
    for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 64, 333}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint32_t> a(static_cast<size_t>(n)), b(a.size()), out1(a.size()), expect(a.size());
            std::vector<uint8_t> w(a.size());
            for (size_t i = 0; i < a.size(); ++i) {
                a[i] = rnd();
                b[i] = rnd();
                w[i] = static_cast<uint8_t>(rnd());
            }
            const uint32_t c = rnd(), k = rnd() & 255;
            const auto check = [&](const char* name, auto&& row, auto&& pixel) {
                out1 = b;
                row(out1.data());
                for (size_t i = 0; i < a.size(); ++i) {
                    expect[i] = pixel(i);
                }
                ++rows;
                if (out1 != expect) {
                    wrong +=
                        std::string(wrong.empty() ? "" : ",") + "\"" + name + " " + std::to_string(n) + "\"";
                }
            };
            check(
                "blendRow", [&](uint32_t* o) { sk::raster::blendRow(o, a.data(), n); },
                [&](size_t i) { return sk::raster::blendPixel(b[i], a[i]); });
            check(
                "blendSolidRow", [&](uint32_t* o) { sk::raster::blendSolidRow(o, c, n); },
                [&](size_t i) { return sk::raster::blendPixel(b[i], c); });
            check(
                "modulateRow", [&](uint32_t* o) { sk::raster::modulateRow(o, a.data(), c, n); },
                [&](size_t i) { return sk::raster::modulatePixel(a[i], c); });
            check(
                "lerpRow", [&](uint32_t* o) { sk::raster::lerpRow(o, a.data(), b.data(), k, n); },
                [&](size_t i) { return sk::raster::lerpPixel(a[i], b[i], k); });
            check(
                "lerpRowWeighted",
                [&](uint32_t* o) { sk::raster::lerpRowWeighted(o, a.data(), b.data(), w.data(), n); },
                [&](size_t i) { return sk::raster::lerpPixel(a[i], b[i], w[i]); });
        }
    }
#if defined(__wasm_simd128__)
    const bool simd = true;
#else
    const bool simd = false;
#endif
    out = std::string("{\"simd\":") + (simd ? "true" : "false") + ",\"rows\":" + std::to_string(rows) +
          ",\"wrong\":[" + wrong + "]}";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE void probe_reset() {
    g_probe.reset();
}

EMSCRIPTEN_KEEPALIVE void probe_setting(const char* name, const char* value) {
    probe().rt.settings().set(name, value);
}

/// Starts a GET, or a form post when `fields` is not null ("name\nvalue\n" pairs); the request's index.
EMSCRIPTEN_KEEPALIVE int probe_http_start(const char* url, const char* fields) {
    Probe& p = probe();
    if (fields) {
        sk::FormFields form;
        const std::string text = fields;
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t a = text.find('\n', pos);
            const size_t b = text.find('\n', a + 1);
            form.emplace_back(text.substr(pos, a - pos), text.substr(a + 1, b - a - 1));
            pos = b + 1;
        }
        p.requests.push_back(p.http->postForm(url, form));
    } else {
        p.requests.push_back(p.http->get(url));
    }
    return static_cast<int>(p.requests.size()) - 1;
}

EMSCRIPTEN_KEEPALIVE int probe_http_poll() {
    probe().http->poll();
    return static_cast<int>(probe().http->inFlight());
}

EMSCRIPTEN_KEEPALIVE void probe_http_cancel(int index) {
    probe().requests.at(static_cast<size_t>(index))->cancel();
}

/// Drops the client with its transfers still going (they end as "client shut down").
EMSCRIPTEN_KEEPALIVE void probe_http_drop_client() {
    probe().http.reset();
}

EMSCRIPTEN_KEEPALIVE const char* probe_http_result(int index) {
    const sk::HttpRequest& r = *probe().requests.at(static_cast<size_t>(index));
    return answer(std::string("{\"done\":") + (r.isDone() ? "true" : "false") + ",\"failed\":" +
                  (r.failed() ? "true" : "false") + ",\"status\":" + std::to_string(r.status()) +
                  ",\"error\":" + quoted(r.errorText()) + ",\"body\":" + quoted(r.body()) + "}");
}

EMSCRIPTEN_KEEPALIVE void probe_prefs_open(const char* prefix) {
    Probe& p = probe();
    p.prefs.reset();
    p.prefs = std::make_unique<sk::LocalStoragePreferenceStore>(p.prefsLog, prefix);
}

EMSCRIPTEN_KEEPALIVE void probe_prefs_set_int(const char* key, int value) {
    probe().prefs->SetInt(key, value);
}

/// Sets a text of `length` bytes (which may hold NULs and invalid UTF-8).
EMSCRIPTEN_KEEPALIVE void probe_prefs_set_bytes(const char* key, const char* bytes, int length) {
    probe().prefs->SetString(key, std::string(bytes, static_cast<size_t>(length)));
}

EMSCRIPTEN_KEEPALIVE const char* probe_prefs_get(const char* key) {
    sk::PreferenceStore& s = *probe().prefs;
    return answer(std::string("{\"has\":") + (s.HasKey(key) ? "true" : "false") + ",\"int\":" +
                  std::to_string(s.GetInt(key, -7)) + ",\"text\":" + quoted(s.GetString(key)) + "}");
}

EMSCRIPTEN_KEEPALIVE void probe_prefs_delete_all() {
    probe().prefs->DeleteAll();
}

EMSCRIPTEN_KEEPALIVE const char* probe_prefs_state() {
    Probe& p = probe();
    std::string lines = "[";
    for (const auto& l : p.prefsLog.lines()) {
        lines += (lines.size() > 1 ? "," : "") + quoted(l);
    }
    return answer(std::string("{\"durable\":") + (p.prefs && p.prefs->durable() ? "true" : "false") +
                  ",\"log\":" + lines + "]}");
}

EMSCRIPTEN_KEEPALIVE const char* probe_motion(double x, double y, double z, double screenAngle) {
    const sk::Vec3 a = sk::app::inScreenFrame(sk::app::accelerationFromBrowser(x, y, z), screenAngle);
    return answer(std::string("{\"plausible\":") +
                  (sk::app::plausibleMotionReading(x, y, z) ? "true" : "false") + ",\"g\":[" + number(a.x) +
                  "," + number(a.y) + "," + number(a.z) + "]}");
}

EMSCRIPTEN_KEEPALIVE const char* probe_layout(double width, double height, double ratio, int maxHeight) {
    const sk::app::CanvasLayout l = sk::app::layoutCanvas(width, height, ratio, maxHeight);
    return answer("{\"css\":[" + number(l.cssWidth) + "," + number(l.cssHeight) + "],\"pixels\":[" +
                  std::to_string(l.pixelWidth) + "," + std::to_string(l.pixelHeight) + "]}");
}

EMSCRIPTEN_KEEPALIVE double probe_median(const double* values, int count) {
    sk::app::FrameTimes times;
    for (int i = 0; i < count; ++i) {
        times.add(values[i]);
    }
    return times.median();
}
}
