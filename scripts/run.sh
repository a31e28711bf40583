#!/usr/bin/env bash
# Installs what is needed, builds the release configuration, starts the game service (skarvel-service)
# on 127.0.0.1 on a free port, which also answers the ad configuration posts from out/ad-rules.json (made
# on the first run; edit it while the game runs and the next post gets the new lists), and runs the game
# against it. With a display the game opens in a window; without one it plays a scripted run headless,
# writes a few frames to out/frames and prints the final score.
# Extra arguments go to the game (for example --size 720x1280 or --set unitsdk.fill=false).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target skarvel skarvel-service

service_out=$(mktemp)
service_log=out/service.log # the service's request lines
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f "$service_out"' EXIT
# Waits for "listening on http..." in a start-up log and prints the address.
address_in() {
  for _ in $(seq 50); do
    grep -q "listening on" "$1" && break
    sleep 0.1
  done
  sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$1" | head -n 1
}

mkdir -p out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  service_db=() # the service's own default database, kept between runs
else
  # A fresh data folder and database, so the scripted taps meet the first launch's consent dialog and the
  # board starts empty every time.
  rm -rf out/showcase-data out/frames out/showcase-service.db*
  mkdir -p out/frames
  service_db=(--db sqlite:out/showcase-service.db)
fi
ad_rules=out/ad-rules.json
if [ ! -f "$ad_rules" ]; then
  cat >"$ad_rules" <<'RULES'
{
  "default": {"banner": "3", "interstitial": "3~1", "rewarded": "3"},
  "rules": []
}
RULES
fi
./build/release/service/skarvel-service --listen 127.0.0.1:0 "${service_db[@]}" --log "$service_log" \
  --ad-rules "$ad_rules" >"$service_out" 2>out/service-ads.log &
pids+=($!)
service_url=$(address_in "$service_out")
if [ -z "$service_url" ]; then
  echo "the game service did not start:" >&2
  cat "$service_out" out/service-ads.log >&2
  exit 1
fi
echo "game service at $service_url (requests in $service_log)"

base_url=$service_url
echo "ad lists from $ad_rules (posts and answers in out/service-ads.log)"

game=(./build/release/app/skarvel --set "adconfig.base-url=$base_url" --set "service.base-url=$service_url"
      --set app.developer-keys=true)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "${game[@]}" "$@"
else
  "${game[@]}" --headless --set app.data-dir=out/showcase-data --input scenes/scripts/showcase.input \
    --frames 2400 --capture out/frames --every 240 "$@"
  echo "frames written to out/frames"
  # The service plays the submitted run again before it reaches the board. A run whose submission did
  # not go out before the scripted run ended waits in the data folder and goes at the next start.
  if command -v curl >/dev/null && grep -q "service: run .* taken" out/showcase-data/device.log; then
    for _ in $(seq 100); do
      board=$(curl -sf "$service_url/v1/boards/Best%20Score/top?period=all&limit=3" || true)
      case "$board" in *'"rank"'*) break ;; esac
      sleep 0.2
    done
    echo "online board (verified runs): ${board:-unavailable}"
  fi
fi
