#!/usr/bin/env bash
# Installs what is needed, builds the release configuration, starts the development ad configuration
# server on 127.0.0.1 and runs the game against it. With a display the game opens in a window; without
# one it plays a scripted run headless, writes a few frames to out/frames and prints the final score.
# Extra arguments go to the game (for example --size 720x1280 or --set ads.unit.fill=false).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target skarvel adconfig-server

server_log=$(mktemp)
./build/release/tools/adconfig-server/adconfig-server --port 0 --banner 3 --inter "3~1" --reward 3 >"$server_log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -f "$server_log"' EXIT
for _ in $(seq 50); do
  grep -q "listening on" "$server_log" && break
  sleep 0.1
done
base_url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$server_log" | head -n 1)
if [ -z "$base_url" ]; then
  echo "the ad configuration server did not start:" >&2
  cat "$server_log" >&2
  exit 1
fi
echo "ad configuration server at $base_url"

game=(./build/release/app/skarvel --set "adconfig.base-url=$base_url" --set app.developer-keys=true)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "${game[@]}" "$@"
else
  # A fresh data folder, so the scripted taps meet the first launch's consent dialog every time.
  rm -rf out/showcase-data out/frames
  mkdir -p out/frames
  "${game[@]}" --headless --set app.data-dir=out/showcase-data --input scenes/scripts/showcase.input \
    --frames 2400 --capture out/frames --every 240 "$@"
  echo "frames written to out/frames"
fi
