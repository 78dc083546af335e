#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: the plain
# build, then AddressSanitizer with UndefinedBehaviorSanitizer over the whole
# suite, ThreadSanitizer over the queue, worker and window tests, and a short
# fuzzing run of the extraction when clang is there.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" clang-format clang libclang-rt-14-dev

# Style first: it is the cheapest check.
cd "$TOP"
if ! clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h'); then
  echo "test.sh: code not formatted; run: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== plain build"
build_project
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
build_in "$TOP/build-asan" -DSANITIZE=address,undefined >/dev/null
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# LeakSanitizer's tracer crashes in processes that ran the GUI (glib and
# fontconfig threads), so leaks are checked in the other tests only.
(cd "$TOP/build-asan" && ctest --output-on-failure -j"$jobs" -LE gui)
(cd "$TOP/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs" -L gui)

echo "== ThreadSanitizer"
build_in "$TOP/build-tsan" -DSANITIZE=thread >/dev/null
# Qt comes uninstrumented: its own locking is invisible to TSan, so accesses
# made inside Qt (queued-signal arguments, QThread internals) are not judged.
(cd "$TOP/build-tsan" && TSAN_OPTIONS=ignore_noninstrumented_modules=1 \
  ctest --output-on-failure -j"$jobs" -R '^tst_(worker|window|menu|lifecycle)$')

if command -v clang++ >/dev/null; then
  echo "== fuzzing the extraction"
  "$TOP/tools/fuzz.sh" 60
else
  echo "== clang++ not found: fuzzing skipped"
fi
