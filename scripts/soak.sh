#!/usr/bin/env bash
# Soak: the sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer) plays random
# input headless for N frames: taps anywhere, tilts, drags and the developer keys, over the real scenes,
# with no ad server. Fails on any sanitizer report, on an exit status other than 0, or when a run's
# resident memory at its end exceeds its memory after start-up by more than the bound.
#
#   scripts/soak.sh [FRAMES] [SEED]     CI runs a short soak; a million frames by hand
#   SOAK_RSS_GROWTH_MB=64               the bound (default 64 MB)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-20000}
seed=${2:-$RANDOM}
bound_mb=${SOAK_RSS_GROWTH_MB:-64}
jobs=${JOBS:-$(nproc)}
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs" --target skarvel >/dev/null
work=build/sanitize/soak
rm -rf "$work"
mkdir -p "$work"

# One random event every few frames. No Escape (its exit prompt could end the run early) and no G
# (a screenshot file per press).
awk -v frames="$frames" -v seed="$seed" 'BEGIN {
  srand(seed);
  for (f = 1; f < frames; f += 1 + int(rand() * 6)) {
    r = rand();
    if (r < 0.45) printf "f%d tap %d%% %d%%\n", f, int(rand() * 100), int(rand() * 100);
    else if (r < 0.80) printf "f%d tilt %.3f %.3f %.3f\n", f, rand() * 2 - 1, -rand(), -rand();
    else if (r < 0.90) { x = int(rand() * 100); printf "f%d down %d%% 50%%\nf%d move %d%% 20%%\nf%d up %d%% 20%%\n", f, x, f + 1, 100 - x, f + 2, 100 - x; f += 2 }
    else if (r < 0.995) printf "f%d key Space\n", f;
    else printf "f%d key P\n", f;
  }
}' > "$work/random.input"

# A short quarantine, so memory that is freed is given back and growth means memory that is kept.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A random tap can land on the game's own exit button, which ends the program: the soak then starts it
# again over the same data folder (as a player reopening the app) until the frames are played.
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$1/status" 2>/dev/null || true; }
played=0
runs=0
first_mb=""
last_mb=""
worst_growth=0
while [ "$played" -lt "$frames" ]; do
  runs=$((runs + 1))
  build/sanitize/app/skarvel --headless --frames $((frames - played)) --seed $((seed + runs)) \
    --input "$work/random.input" --set "app.data-dir=$work/data" --set adconfig.base-url=http://127.0.0.1:9 \
    >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  start_mb=""
  end_mb=""
  for _ in $(seq 30); do # start-up (scene load, art and sound made) is over after about 3 s
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  start_mb=$(rss "$pid")
  while kill -0 "$pid" 2>/dev/null; do
    now=$(rss "$pid")
    if [ -n "$now" ]; then end_mb=$now; fi
    sleep 0.5
  done
  status=0
  wait "$pid" || status=$?
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/err.txt" || [ "$status" -ne 0 ]; then
    grep -E -A30 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/err.txt" | head -60 ||
      tail -30 "$work/err.txt"
    echo "soak: failed in run $runs (exit status $status); full output in $work/err.txt" >&2
    exit 1
  fi
  done_frames=$(sed -n 's/^skarvel: \([0-9]*\) frames.*/\1/p' "$work/out.txt" | tail -1)
  if [ -z "$done_frames" ] || [ "$done_frames" -eq 0 ]; then
    echo "soak: run $runs gave no summary line" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  played=$((played + done_frames))
  if [ -z "$first_mb" ]; then first_mb=$start_mb; fi
  if [ -n "$end_mb" ]; then last_mb=$end_mb; fi
  if [ -n "$start_mb" ] && [ -n "$end_mb" ] && [ $((end_mb - start_mb)) -gt "$worst_growth" ]; then
    worst_growth=$((end_mb - start_mb))
  fi
  # Each run is played anew from frame 1 of the script, shifted by the runs before it.
  awk -v shift="$done_frames" '{ f = substr($1, 2) - shift; if (f > 0) { $1 = "f" f; print } }' "$work/random.input" \
    > "$work/next.input" && mv "$work/next.input" "$work/random.input"
done
echo "soak: $played frames in $runs run(s), seed $seed; RSS ${first_mb:-?} MB after start-up," \
  "${last_mb:-?} MB at the end; largest growth inside one run ${worst_growth} MB (bound ${bound_mb} MB)"
if [ "$worst_growth" -gt "$bound_mb" ]; then
  echo "soak: resident memory grew by more than $bound_mb MB inside one run" >&2
  exit 1
fi
echo "soak: passed"
