#!/usr/bin/env bash
# Smoke run of the Windows folder: temp-numbers.exe under Wine on Xvfb against
# the sample site (5 cards a page, so the GBK page 3 is on the first screen),
# fetch with the button, open a reader, and write docs/windows.png.
# Needs ./test.sh windows to have made build-win64/ and dist/.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
ensure_packages "${WINDOWS_PACKAGES[@]}" xdotool imagemagick fonts-wqy-zenhei fonts-liberation fonts-wine
build="$TOP/build-win64"
exe="$TOP/dist/temp-numbers-win64/temp-numbers.exe"
[ -f "$exe" ] || { echo "screenshot.sh: run ./test.sh windows first" >&2; exit 1; }

if [ -z "${SCREENSHOT_INNER:-}" ]; then
  export SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

start_wine_session "$build/wine"
log=$(mktemp)
start_sample_site "$build" 8443 "$log" --cards 5
wine "$exe" >"$build/smoke-trace.txt" 2>/dev/null &
app=$!
trap 'kill $SAMPLE_SITE_PID $app 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -f "$log"' EXIT

fetch_with_button 2
eval "$(xdotool getwindowgeometry --shell "$WIN")"
# Row 17 is page 3's first card, from the page served as GBK.
xdotool mousemove $((X + WIDTH / 3)) $((Y + 40 + 16 * 30)) click 1
xdotool mousemove $((X + WIDTH * 9 / 10)) $((Y + 40 + 16 * 30)) click 1
reader=$(xdotool search --sync --name "^阅读短信$")
sleep 2
import -window root "$TOP/docs/windows.png"
grep -c '^接收的数据' "$build/smoke-trace.txt" | sed 's/^/rows traced: /'
echo "wrote docs/windows.png"
