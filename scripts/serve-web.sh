#!/usr/bin/env bash
# Builds the browser version and serves it together with the ad configuration server, so the page and
# its configuration posts come from one address:
#   scripts/serve-web.sh                  http://127.0.0.1:8077/ on this machine
#   scripts/serve-web.sh --tls --host 0.0.0.0 --port 8443
#                                          https:// for a phone on the same network (device motion needs a
#                                          secure page); the certificate is made on first use
# Any other option goes to adconfig-server (see adconfig-server --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target adconfig-server
exec ./build/release/tools/adconfig-server/adconfig-server --serve-dir build/web/app/web "$@"
