#include "app/web/WebGlPresent.h"

#include "platform/core/DeviceLog.h"

#include <emscripten.h>

#include <cstdint>

// clang-format off
// Opens WebGL on the canvas with what showing one opaque picture needs (no alpha, depth, stencil or
// antialiasing), and a texture drawn over the whole canvas by one triangle. Returns 2 or 1 (the WebGL
// version) or 0 when the browser has neither. A lost context is set up again when the browser gives it
// back, and the next frame is then uploaded whole.
EM_JS(int, skGlOpen, (), {
    const canvas = document.getElementById("canvas");
    const attributes = {alpha : false, antialias : false, depth : false, stencil : false,
                        premultipliedAlpha : false, preserveDrawingBuffer : false,
                        powerPreference : "high-performance"};
    let version = 2;
    let gl = null;
    try {
        gl = canvas.getContext("webgl2", attributes);
        if (!gl) {
            version = 1;
            gl = canvas.getContext("webgl", attributes);
        }
    } catch (e) {
        gl = null;
    }
    if (!gl) {
        return 0;
    }
    const s = {gl : gl, version : version, lost : false, width : 0, height : 0, canvasWidth : 0, canvasHeight : 0};
    const setUp = function() {
        const shader = function(type, text) {
            const sh = gl.createShader(type);
            gl.shaderSource(sh, text);
            gl.compileShader(sh);
            return sh;
        };
        const program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER,
            "attribute vec2 p; varying vec2 uv;" +
            "void main() { uv = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }"));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
            "precision mediump float; varying vec2 uv; uniform sampler2D frame;" +
            "void main() { gl_FragColor = vec4(texture2D(frame, uv).rgb, 1.0); }"));
        gl.bindAttribLocation(program, 0, "p");
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
            return false;
        }
        gl.useProgram(program);
        const buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([ -1, -1, 3, -1, -1, 3 ]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        const texture = gl.createTexture();
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
        gl.disable(gl.BLEND);
        gl.disable(gl.DITHER);
        s.width = 0;
        s.height = 0;
        s.canvasWidth = 0;
        return true;
    };
    if (!setUp()) {
        return 0;
    }
    canvas.addEventListener("webglcontextlost", function(e) {
        e.preventDefault();
        s.lost = true;
    });
    canvas.addEventListener("webglcontextrestored", function() {
        s.lost = !setUp();
    });
    Module.skGl = s;
    return version;
});

// Uploads the rectangle (x, y, w, h) of the `width` x `height` RGBA pixels at `pixels` that changed,
// or all of them when the texture is new (first frame, resize, restored context), and draws the
// texture over the canvas. Nothing changed on an unchanged canvas: nothing is uploaded or drawn.
// WebGL 1 has no row length for uploads, so there a change uploads the whole rows it touches.
EM_JS(void, skGlPresent, (const void* pixels, int width, int height, int x, int y, int w, int h), {
    const s = Module.skGl;
    if (!s || s.lost) {
        return;
    }
    const gl = s.gl;
    const canvas = gl.canvas;
    const heap = HEAPU8;
    if (s.width !== width || s.height !== height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      heap.subarray(pixels, pixels + width * height * 4));
        s.width = width;
        s.height = height;
    } else if (w > 0 && h > 0) {
        if (w === width || s.version !== 2) {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, y, width, h, gl.RGBA, gl.UNSIGNED_BYTE,
                             heap.subarray(pixels + y * width * 4, pixels + (y + h) * width * 4));
        } else {
            gl.pixelStorei(gl.UNPACK_ROW_LENGTH, width);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, heap,
                             pixels + (y * width + x) * 4);
            gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
        }
    } else if (s.canvasWidth === canvas.width && s.canvasHeight === canvas.height) {
        return;
    }
    s.canvasWidth = canvas.width;
    s.canvasHeight = canvas.height;
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
});

// The 2D canvas's way: the image is a view of the program's memory, made again only when the buffer
// moves or memory grows; the changed rectangle is put, or all of it when the canvas was cleared
// (resized) or the image is new. An image cannot view memory shared with worker threads (the threaded
// program's), so there it has pixels of its own and the changed rows are copied into them first.
EM_JS(void, skCanvasPresent, (const void* pixels, int width, int height, int x, int y, int w, int h), {
    const canvas = document.getElementById("canvas");
    const view = Module.skView || (Module.skView = {});
    if (!view.ctx) {
        view.ctx = canvas.getContext("2d", {alpha : false});
    }
    const heap = HEAPU8;
    const shared = typeof SharedArrayBuffer === "function" && heap.buffer instanceof SharedArrayBuffer;
    let whole = view.canvasWidth !== canvas.width || view.canvasHeight !== canvas.height;
    if (!view.image || view.ptr !== pixels || view.buffer !== heap.buffer || view.image.width !== width ||
        view.image.height !== height) {
        view.image = shared ? new ImageData(width, height)
                            : new ImageData(new Uint8ClampedArray(heap.buffer, pixels, width * height * 4), width, height);
        view.ptr = pixels;
        view.buffer = heap.buffer;
        whole = true;
    }
    view.canvasWidth = canvas.width;
    view.canvasHeight = canvas.height;
    if (shared) {
        const from = whole ? 0 : y * width * 4;
        const to = whole ? width * height * 4 : (y + h) * width * 4;
        if (to > from) {
            view.image.data.set(heap.subarray(pixels + from, pixels + to), from);
        }
    }
    if (whole) {
        view.ctx.putImageData(view.image, 0, 0);
    } else if (w > 0 && h > 0) {
        view.ctx.putImageData(view.image, 0, 0, x, y, w, h);
    }
});
// clang-format on

namespace sk::app {

WebGlPresent::WebGlPresent(DeviceLog& log) {
    switch (skGlOpen()) {
    case 2:
        m_path = Path::WebGl2;
        break;
    case 1:
        m_path = Path::WebGl1;
        break;
    default:
        m_path = Path::Canvas2d;
        log.write("web: WebGL is not available; frames are shown through the 2D canvas");
        break;
    }
}

void WebGlPresent::present(Framebuffer& fb, PixelBounds changed) {
    if (fb.empty()) {
        return;
    }
    if (m_path != Path::Canvas2d) {
        skGlPresent(fb.pixels(), fb.width(), fb.height(), changed.x0, changed.y0, changed.width(),
                    changed.height());
        return;
    }
    // The canvas is opaque, as the desktop's window is, and putImageData keeps alpha: it is set to full
    // in the changed rectangle (the rest was set when it was shown). The frame's next draws never read
    // pixels outside what they change, so this leaves later frames as they would be.
    for (int y = changed.y0; y < changed.y1; ++y) {
        uint32_t* row = fb.row(y);
        for (int x = changed.x0; x < changed.x1; ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    skCanvasPresent(fb.pixels(), fb.width(), fb.height(), changed.x0, changed.y0, changed.width(),
                    changed.height());
}

} // namespace sk::app
