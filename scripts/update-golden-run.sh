#!/usr/bin/env bash
# Stores the hashes of the scripted headless run (pixels, world, mix) in tests/app/golden/run-hashes.txt,
# from the debug build. Run it only when the game is meant to behave differently, and say in the commit
# message why the behaviour changed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target test_app
SKARVEL_UPDATE_GOLDEN=1 ./build/debug/tests/app/test_app --gtest_filter='Determinism.TheRunIsTheStoredOne'
git diff --stat -- tests/app/golden/run-hashes.txt || true
