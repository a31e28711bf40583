#!/usr/bin/env bash
# Installs what the project needs, then builds and runs every test twice: in the debug build and in the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
echo "== include rules"
./scripts/check-includes.py
for preset in debug sanitize; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done
echo "== replays across builds: each build's recording plays to the same bits in the others"
./scripts/replay-across-builds.sh
echo "== robustness: each fuzz target briefly, then a short soak of the sanitizer build"
JOBS=$jobs ./scripts/fuzz.sh --all 30
JOBS=$jobs ./scripts/soak.sh 20000
echo "== clang-format check"
./scripts/format.sh --check
echo "== web: build and browser test (headless Chromium)"
./scripts/build-web.sh
if ! (cd tests/web && npm ci --no-audit --no-fund --loglevel=error); then
  echo "web: playwright-core could not be installed; the browser test will say it was skipped"
fi
node --test tests/web/game.test.mjs tests/web/install.test.mjs tests/web/services.test.mjs tests/web/firstvisit.test.mjs tests/web/pause.test.mjs tests/web/online.test.mjs \
  tests/web/replay.test.mjs tests/web/broken.test.mjs tests/web/present.test.mjs tests/web/threads.test.mjs \
  tests/web/assets.test.mjs
echo "all tests passed"
