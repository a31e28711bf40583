#!/usr/bin/env bash
# Records the showcase run with each native build that is there (debug, release, sanitize) and plays every
# recording again with every build: a run must give the same bits, and so the same world hash, whatever
# the build's optimisation or instrumentation. Exits non-zero on any recording that does not match.
#
#   scripts/replay-across-builds.sh            the builds in build/<preset>/app/skarvel
set -euo pipefail
cd "$(dirname "$0")/.."
builds=()
for preset in debug release sanitize; do
  if [ -x "build/$preset/app/skarvel" ]; then builds+=("$preset"); fi
done
if [ ${#builds[@]} -lt 2 ]; then
  echo "replay across builds: fewer than two native builds, nothing to compare (${builds[*]:-none})"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for from in "${builds[@]}"; do
  "build/$from/app/skarvel" --headless --frames 1800 --input scripts/showcase.input \
    --set "app.data-dir=$work/$from" --set adconfig.base-url=http://127.0.0.1:9 >/dev/null 2>&1
  file="$work/$from/replays/best.skreplay"
  for to in "${builds[@]}"; do
    if line=$("build/$to/app/skarvel" --headless --replay "$file" 2>&1); then
      echo "recorded by $from, played by $to: $line"
    else
      echo "recorded by $from, played by $to: FAILED: $line"
      failed=1
    fi
  done
done
exit $failed
