#!/usr/bin/env bash
# Builds the browser version and serves it together with the ad configuration server and the game
# service, so the page, its configuration posts and the service come from one address:
#   scripts/serve-web.sh                  http://127.0.0.1:8077/ on this machine
#   scripts/serve-web.sh --tls --host 0.0.0.0 --port 8443
#                                          https:// for a phone on the same network (device motion needs a
#                                          secure page); the certificate is made on first use
# Any other option goes to adconfig-server (see adconfig-server --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target adconfig-server skarvel-service
# The game service on a free port of its own, reached through the page's server (/v1/...); its database is
# its default one, kept between runs, and its request lines go to out/service.log.
mkdir -p out
service_out=$(mktemp)
# The page's server hands every player's requests on from 127.0.0.1, with the player's address in
# X-Forwarded-For: the service counts its per-address limits by that address.
./build/release/service/skarvel-service --listen 127.0.0.1:0 --trusted-proxies 127.0.0.1 --log out/service.log \
  >"$service_out" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; rm -f "$service_out"' EXIT
for _ in $(seq 50); do
  grep -q "listening on" "$service_out" && break
  sleep 0.1
done
service_url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$service_out" | head -n 1)
if [ -z "$service_url" ]; then
  echo "the game service did not start:" >&2
  cat "$service_out" >&2
  exit 1
fi
./build/release/tools/adconfig-server/adconfig-server --serve-dir build/web/app/web --service "$service_url" "$@"
