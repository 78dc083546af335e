#!/usr/bin/env bash
# Runs the Windows build's tests under Wine on the current X display, with a
# Wine session of its own that ends with them.
# usage: run-tests.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build=${1:?usage: run-tests.sh BUILD_DIR}
# Wine's session starts inside the display, so its windows open there.
start_wine_session "$build/wine" || {
  echo "run-tests.sh: Wine did not start" >&2
  exit 1
}
trap 'wineserver -k 2>/dev/null || true' EXIT
cd "$build"
# Windows on one Wine desktop take the focus from each other, and a popup
# menu closes when its window loses it: the GUI tests run one at a time.
rc=0
ctest --output-on-failure -j"$(nproc)" -LE gui || rc=$?
ctest --output-on-failure -L gui || rc=$?
# Figures the tests log, passed or not.
grep -ho 'last page to completion box: .*' Testing/Temporary/LastTest.log || true
exit $rc
