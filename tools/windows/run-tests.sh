#!/usr/bin/env bash
# Runs the Windows build's tests under Wine on the current X display, with a
# Wine session of its own that ends with them.
# usage: run-tests.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build=${1:?usage: run-tests.sh BUILD_DIR}
cd "$build"
# Windows on one Wine desktop take the focus from each other, and a popup
# menu closes when its window loses it: on one display the window tests run
# one at a time. Under Wine they mostly wait (a window test leaves the CPU
# 85 % idle), so they are shared out between this display and further ones,
# each with its own X server, Wine prefix and wineserver, side by side.
displays=${WINE_TEST_DISPLAYS:-5}
mapfile -t gui < <(ctest -N -L gui | sed -n 's/^ *Test *#[0-9]*: //p')
# Seconds each took under Wine on a 2-core machine, five displays busy; the
# longest first, each to the display with less to do so far. The first
# display runs the console tests before its share.
declare -A took=([tst_pickwindow]=170 [tst_keys]=170 [tst_saved]=169 [tst_menu]=119 [tst_reader]=92
  [tst_watch]=91 [tst_window]=87)
mapfile -t gui < <(for t in "${gui[@]}"; do echo "${took[$t]:-100} $t"; done | sort -rn | cut -d' ' -f2)
share=() load=()
for ((i = 0; i < displays; i++)); do
  share[i]="" load[i]=0
done
load[0]=45
for t in "${gui[@]}"; do
  least=0
  for ((i = 1; i < displays; i++)); do
    ((load[i] < load[least])) && least=$i
  done
  share[least]+="$t "
  load[least]=$((load[least] + ${took[$t]:-100}))
done
# ctest -R with the names, whole.
names() {
  local -a list
  read -ra list <<<"$1"
  local IFS='|'
  echo "^(${list[*]})\$"
}

# Each further display's share in the background from the start. Xvfb picks a
# free display itself (-displayfd), so shares started together never race
# for one.
pids=()
for ((i = 1; i < displays; i++)); do
  [ -n "${share[i]}" ] || continue
  (
    exec 3>"$build/wine-$i.display"
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$build/wine-$i.xvfb" 2>&1 &
    xvfb=$!
    exec 3>&-
    trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
      [ -s "$build/wine-$i.display" ] && break
      sleep 0.1
    done
    [ -s "$build/wine-$i.display" ] || { echo "run-tests.sh: Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -n 1 "$build/wine-$i.display")"
    export DISPLAY
    start_wine_session "$build/wine-$i" || { echo "run-tests.sh: Wine did not start" >&2; exit 1; }
    ctest --output-on-failure -L gui -R "$(names "${share[i]}")" -O "$build/wine-$i.log"
  ) >"$build/wine-$i.out" 2>&1 &
  pids[i]=$!
done

# Wine's session starts inside the display, so its windows open there.
start_wine_session "$build/wine" || {
  echo "run-tests.sh: Wine did not start" >&2
  exit 1
}
trap 'wineserver -k 2>/dev/null || true; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
rc=0
ctest --output-on-failure -j"$(nproc)" -LE gui -O "$build/wine-0.log" || rc=$?
if [ -n "${share[0]}" ]; then
  ctest --output-on-failure -L gui -R "$(names "${share[0]}")" -O "$build/wine-0-gui.log" || rc=$?
fi
for i in "${!pids[@]}"; do
  wait "${pids[i]}" || rc=$?
  cat "$build/wine-$i.out"
done
pids=()
# Figures the tests log, passed or not.
grep -ho 'last page to completion box: .*' "$build"/wine-*.log || true
exit $rc
