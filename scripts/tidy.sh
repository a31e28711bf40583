#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source of the debug build, or over the files
# given; fails when it reports anything. Configure the debug preset first (cmake --preset debug).
# Not part of scripts/test.sh: the whole tree takes several minutes per core.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/debug
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: configure first: cmake --preset debug" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$(pwd)/(platform|gameplay|shell|ads|scenes|app|tools|tests|bench)/")
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's GCC-only flags and -Werror are not clang-tidy's business.
run-clang-tidy -p "$build" -j "${TIDY_JOBS:-6}" -quiet -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error \
  "${files[@]}" >"$log" 2>&1 || true
if grep -E 'warning:|error:' "$log" | grep -v 'warnings generated' >/dev/null; then
  grep -E -A3 'warning:|error:' "$log" | grep -v 'warnings generated'
  echo "tidy: findings above (fix them, or give the check and the reason in a NOLINT comment)"
  exit 1
fi
echo "tidy: no findings"
