#!/usr/bin/env bash
# Installs what is needed, builds the release configuration and runs the game. With a display it opens
# the window; without one it runs headless with a scripted input and writes a few frames.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target skarvel
exec ./build/release/app/skarvel "$@"
