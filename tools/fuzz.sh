#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60), seeded with the HTML fixtures. Findings land in
# build-fuzz/findings/ (or $FUZZ_DIR/findings/).
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-60}
dir=${FUZZ_DIR:-$TOP/build-fuzz}
CXX=clang++ build_in "$dir" -DFUZZING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
rm -rf "$dir/findings"
mkdir -p "$dir/findings"
for target in fuzz_listing fuzz_messages; do
  corpus="$dir/corpus-$target"
  mkdir -p "$corpus"
  # Seeds: each fixture, behind a charset-picking first byte.
  for f in "$TOP"/tests/fixtures/*.html; do
    { printf '\0'; cat "$f"; } > "$corpus/seed-$(basename "$f")"
  done
  echo "== $target for ${seconds}s"
  "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$corpus" 2>&1 \
    | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY)' || true
  # A finding leaves a crash file and a non-zero status from the run above.
  if ls "$dir/findings/$target-"* >/dev/null 2>&1; then
    echo "fuzz.sh: $target found a failing input:" "$dir/findings/$target-"* >&2
    exit 1
  fi
done
