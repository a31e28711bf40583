#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs one of them for a number of seconds
# from its seed corpus and dictionary in fuzz/. New inputs it finds go to build/fuzz/corpus/TARGET, a
# crash to build/fuzz/crashes/. Exits non-zero on any finding.
#
#   scripts/fuzz.sh TARGET SECONDS     one target, for example: scripts/fuzz.sh fuzz_config_reply 3600
#   scripts/fuzz.sh --all SECONDS      every target in turn (what CI runs, briefly)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|--all SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
jobs=${JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
if [ "$target" = "--all" ]; then
  cmake --build --preset fuzz -j "$jobs" --target fuzz_all >/dev/null
  targets=$(cd fuzz/corpus && ls)
else
  cmake --build --preset fuzz -j "$jobs" --target "$target" >/dev/null
  targets=$target
fi
for t in $targets; do
  work=build/fuzz/corpus/$t
  crashes=build/fuzz/crashes/$t
  mkdir -p "$work" "$crashes"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi
  # fuzz/options/TARGET holds a target's own flags (later flags win), one or more a line.
  options=()
  if [ -f "fuzz/options/$t" ]; then read -r -a options < <(grep -v '^#' "fuzz/options/$t" | tr '\n' ' ') || true; fi
  echo "== $t: ${seconds}s"
  log=build/fuzz/$t.log
  if ! "build/fuzz/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" -print_final_stats=1 "${dict[@]}" "${options[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    tail -40 "$log"
    echo "$t: finding saved under $crashes" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -2
done
