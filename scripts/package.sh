#!/usr/bin/env bash
# Builds the desktop game's Debian package (the "package" preset: a release build for the /usr prefix,
# without tests, benchmarks or tools) and prints its path. Install it with
#   sudo apt install ./build/package/skarvel_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)" --target skarvel
cpack --preset package >/dev/null
deb=$(ls -t build/package/skarvel_*.deb | head -n 1)
echo "package: $(pwd)/$deb"
