#!/usr/bin/env bash
# Builds the browser version into build/web/app/web (index.html, skarvel.js, skarvel.wasm, skarvel.data,
# the threaded program skarvel-threads.{js,wasm,worker.js} built in build/web/threads, the web app
# manifest with its icons and the service worker sw.js).
# Installs what is missing first (scripts/install-deps.sh: Emscripten, node-acorn, fonttools...).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Debian's Emscripten finds its JavaScript parser (acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
# The browser's pictures are made by a native program of the same sources (make-web-assets); the
# native banks beside them are what the browser tests compare the page's with.
cmake --preset release >/dev/null
cmake --build --preset release -j "${SKARVEL_JOBS:-$(nproc)}" --target make_web_assets skarvel_game_assets
cmake --preset web -DSKARVEL_WEB_ASSET_TOOL="$(pwd)/build/release/scenes/make-web-assets" >/dev/null
cmake --build --preset web -j "${SKARVEL_JOBS:-$(nproc)}" --target skarvel_web skarvel_web_offline skarvel_web_probe
echo "web build: $(pwd)/build/web/app/web"
