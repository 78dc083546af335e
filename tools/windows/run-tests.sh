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
# one at a time. They are shared out between this display and a second one
# (its own X server, Wine prefix and wineserver), which run side by side.
mapfile -t gui < <(ctest -N -L gui | sed -n 's/^ *Test *#[0-9]*: //p')
# Seconds each took under Wine on a 2-core machine, both displays busy; the
# longest first, each to the display with less to do so far.
declare -A took=([tst_pickwindow]=239 [tst_keys]=180 [tst_saved]=170 [tst_menu]=118 [tst_reader]=92
  [tst_window]=90 [tst_watch]=98)
mapfile -t gui < <(for t in "${gui[@]}"; do echo "${took[$t]:-100} $t"; done | sort -rn | cut -d' ' -f2)
first=() second=()
load_first=0 load_second=0
for t in "${gui[@]}"; do
  if ((load_first <= load_second)); then
    first+=("$t")
    load_first=$((load_first + ${took[$t]:-100}))
  else
    second+=("$t")
    load_second=$((load_second + ${took[$t]:-100}))
  fi
done
# ctest -R with the names, whole.
names() { local IFS='|'; echo "^($*)\$"; }

# The second display's share, in the background from the start: its Wine
# session starts while the first display's runs its tests.
second_rc=0
second_pid=
if [ ${#second[@]} -gt 0 ]; then
  xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    set -euo pipefail
    source "$1/tools/common.sh"
    start_wine_session "$2/wine-second" || { echo "run-tests.sh: Wine did not start" >&2; exit 1; }
    trap "wineserver -k 2>/dev/null || true" EXIT
    ctest --output-on-failure -L gui -R "$3" -O "$2/wine-second.log"
  ' run-tests "$TOP" "$build" "$(names "${second[@]}")" >"$build/wine-second.out" 2>&1 &
  second_pid=$!
fi

# Wine's session starts inside the display, so its windows open there.
start_wine_session "$build/wine" || {
  echo "run-tests.sh: Wine did not start" >&2
  exit 1
}
trap 'wineserver -k 2>/dev/null || true; [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null || true' EXIT
rc=0
ctest --output-on-failure -j"$(nproc)" -LE gui -O "$build/wine-first.log" || rc=$?
if [ ${#first[@]} -gt 0 ]; then
  ctest --output-on-failure -L gui -R "$(names "${first[@]}")" -O "$build/wine-first-gui.log" || rc=$?
fi
if [ -n "$second_pid" ]; then
  wait "$second_pid" || second_rc=$?
  second_pid=
  cat "$build/wine-second.out"
fi
[ "$second_rc" -eq 0 ] || rc=$second_rc
# Figures the tests log, passed or not.
grep -ho 'last page to completion box: .*' "$build"/wine-*.log || true
exit $rc
