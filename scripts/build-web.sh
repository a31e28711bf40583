#!/usr/bin/env bash
# Builds the browser version into build/web/app/web (index.html, skarvel.js, skarvel.wasm, skarvel.data).
# Installs Emscripten, node-acorn and fonttools from Debian first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
packages=(emscripten node-acorn fonttools)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Debian's Emscripten finds its JavaScript parser (acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" --target skarvel_web
echo "web build: $(pwd)/build/web/app/web"
