#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60; the code finder half of it), seeded with the fixtures. Findings land in
# build-fuzz/findings/ (or $FUZZ_DIR/findings/).
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-60}
dir=${FUZZ_DIR:-$TOP/build-fuzz}
CXX=clang++ build_in "$dir" -DFUZZING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
rm -rf "$dir/findings"
mkdir -p "$dir/findings"
# run TARGET SECONDS: runs one target from its corpus folder, seeded beforehand.
run() {
  local target=$1 corpus="$dir/corpus-$1"
  echo "== $target for ${2}s"
  "$dir/tests/fuzz/$target" -max_total_time="$2" -max_len=65536 -rss_limit_mb=4096 \
    -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 "$corpus" 2>&1 \
    | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY)' || true
  # A finding leaves a crash file and a non-zero status from the run above.
  if ls "$dir/findings/$target-"* >/dev/null 2>&1; then
    echo "fuzz.sh: $target found a failing input:" "$dir/findings/$target-"* >&2
    exit 1
  fi
}

# The two page targets side by side where there are two cores, each on one
# for its whole time.
pids=()
for target in fuzz_listing fuzz_messages; do
  mkdir -p "$dir/corpus-$target"
  # Seeds: each fixture, behind a charset-picking first byte.
  for f in "$TOP"/tests/fixtures/*.html; do
    { printf '\0'; cat "$f"; } > "$dir/corpus-$target/seed-$(basename "$f")"
  done
  # And each JSON fixture as a JSON site's page.
  for f in "$TOP"/tests/fixtures/*.json; do
    { printf '\200'; cat "$f"; } > "$dir/corpus-$target/seed-$(basename "$f")"
  done
  if [ "$(nproc)" -ge 2 ]; then
    run "$target" "$seconds" >"$dir/$target.out" &
    pids+=($!)
  else
    run "$target" "$seconds"
  fi
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
for target in fuzz_listing fuzz_messages; do
  if [ -f "$dir/$target.out" ]; then
    cat "$dir/$target.out"
    rm -f "$dir/$target.out"
  fi
done
[ "$failed" -eq 0 ] || exit 1

# The code finder: half the time, seeded with the messages of its test corpora
# (as UTF-8, behind an even first byte).
mkdir -p "$dir/corpus-fuzz_smscode"
n=0
while IFS=$'\t' read -r _ _ message; do
  [ -n "$message" ] || continue
  n=$((n + 1))
  { printf '\0'; printf '%s' "$message"; } > "$dir/corpus-fuzz_smscode/seed-$n"
done < <(cat "$TOP"/tests/fixtures/sms-codes*.tsv | grep -v '^#')
run fuzz_smscode $(( (seconds + 1) / 2 ))
