#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests headless, stage by stage:
#   style  clang-format over every C++ file
#   asan   the whole suite and the benchmarks' smoke runs under AddressSanitizer
#          and UndefinedBehaviorSanitizer (build-asan/)
#   tsan   the thread-heavy tests under ThreadSanitizer (build-tsan/)
#   fuzz   the listing and message extraction under libFuzzer, 48 s each, the code finder 24 s (build-fuzz/)
#   plain  the whole suite on an ordinary build (build/), as run.sh builds it
#   windows  the Windows cross build (build-win64/), its portable folder
#          (dist/), and its tests under Wine, an optimised build
# The last two run only when named. With no argument the four Linux stages
# run, in that order; ./test.sh tsan runs one.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
STAGES=(style asan tsan fuzz)
EXTRA_STAGES=(plain windows)
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

stage_style() {
  ensure_packages clang-format git
  cd "$TOP"
  local files=()
  if git -C "$TOP" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git -C "$TOP" ls-files '*.cpp' '*.h')
  else
    mapfile -t files < <(find main.cpp site store core ui tests bench tools -name '*.cpp' -o -name '*.h' | sort)
  fi
  # clang-format with no file names reads standard input and passes.
  if [ ${#files[@]} -eq 0 ]; then
    echo "test.sh: style: no C++ files found under $TOP" >&2
    return 1
  fi
  if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "test.sh: code not formatted; run: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
    return 1
  fi
  echo "style: ${#files[@]} files formatted"
}

stage_plain() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  build_project -DBUILD_BENCHMARKS=ON
  (cd "$BUILD_DIR" && ctest --output-on-failure -j"$jobs")
}

stage_asan() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  # The suite runs here and in the Windows stage's optimised build: a third
  # build of everything only to run it again unsanitised would double this
  # stage's time.
  build_in "$TOP/build-asan" -DSANITIZE=address,undefined -DBUILD_BENCHMARKS=ON >/dev/null
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # LeakSanitizer's tracer crashes in processes that ran the GUI (glib and
  # fontconfig threads), so leaks are checked in the other tests only; the
  # benchmark drivers keep what they measure to the end.
  (cd "$TOP/build-asan" && ctest --output-on-failure -j"$jobs" -LE 'gui|bench')
  (cd "$TOP/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs" -L 'gui|bench')
}

stage_tsan() {
  ensure_packages "${BUILD_PACKAGES[@]}"
  configure_in "$TOP/build-tsan" -DSANITIZE=thread
  # Only what the stage runs: the thread-heavy tests (a test is named after
  # its program) and the probe.
  local targets
  mapfile -t targets < <(cd "$TOP/build-tsan" && ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p' \
    | grep -v '^tsan_probe_')
  cmake --build "$TOP/build-tsan" -j"$jobs" --target "${targets[@]}" tsan_probe >/dev/null
  # The tests carry their TSAN_OPTIONS (see tests/CMakeLists.txt); there are no suppressions.
  (cd "$TOP/build-tsan" && ctest --output-on-failure -j"$jobs" -L threads)
}

stage_fuzz() {
  ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
  # 48 + 48 + 24 s of fuzzing, the first two side by side: 72 s of the clock.
  "$TOP/tools/fuzz.sh" 48
}

stage_windows() {
  ensure_packages "${WINDOWS_PACKAGES[@]}"
  local prefix dir="$TOP/build-win64"
  prefix=$("$TOP/tools/windows/toolchain.sh" | tail -n 1)
  local args=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOP/cmake/mingw-w64-x86_64.cmake" -DMINGW_PREFIX="$prefix"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
  command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # A new toolchain prefix (a library changed) leaves the cached library
  # paths pointing into the old one, which is gone: configure afresh.
  if [ "$(cat "$dir/toolchain-prefix" 2>/dev/null)" != "$prefix" ]; then
    rm -f "$dir/CMakeCache.txt"
  fi
  cmake -S "$TOP" -B "$dir" "${args[@]}" >/dev/null
  echo "$prefix" >"$dir/toolchain-prefix"
  cmake --build "$dir"
  "$TOP/tools/windows/dist.sh" "$dir" "$prefix"

  # The tests under Wine, against a sample site on this side that starts one
  # per test program for them. The DLLs and plugins go beside the tests, as in
  # the folder: putting them on WINEPATH would load them into Wine's own
  # processes too, and its desktop process then fails.
  local plugin
  cp "$TOP"/dist/temp-numbers-win64/*.dll "$prefix/qt/bin/Qt5Test.dll" "$dir/tests/"
  for plugin in "${QT_WINDOWS_PLUGINS[@]}"; do
    mkdir -p "$dir/tests/$(dirname "$plugin")"
    cp "$TOP/dist/temp-numbers-win64/$plugin" "$dir/tests/$plugin"
  done
  start_sample_site "$dir" 0 "$dir/spawner.log"
  trap 'kill $SAMPLE_SITE_PID 2>/dev/null || true' EXIT
  local port
  port=$(sed -n 's/^PORT //p' "$dir/spawner.log")
  SAMPLE_SITE_SPAWNER="https://localhost:$port" xvfb-run -a -s "-screen 0 1400x900x24" \
    "$TOP/tools/windows/run-tests.sh" "$dir"
  xvfb-run -a -s "-screen 0 1400x900x24" "$TOP/tools/windows/install-check.sh" "$dir"
}

if [ $# -eq 0 ]; then
  set -- "${STAGES[@]}"
fi
for stage in "$@"; do
  if [[ " ${STAGES[*]} ${EXTRA_STAGES[*]} " != *" $stage "* ]]; then
    echo "usage: ./test.sh [${STAGES[*]} ${EXTRA_STAGES[*]}]..." >&2
    exit 2
  fi
done
# Each stage in a subshell of its own: its EXIT trap cleans up after it
# (the sample site it started, say), also when a command of it fails.
for stage in "$@"; do
  echo "== $stage"
  started=$SECONDS
  ("stage_$stage")
  echo "== $stage took $((SECONDS - started)) s"
done
