#!/usr/bin/env bash
# Remakes docs/main-window.png and docs/reader.png: the program under a real X
# server (Xvfb) against the sample site, driven with xdotool, captured with
# ImageMagick. Needs the default (sample site) build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick fonts-wqy-zenhei
build_project >/dev/null

if [ -z "${SCREENSHOTS_INNER:-}" ]; then
  export SCREENSHOTS_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

site_log=$(mktemp)
start_sample_site "$BUILD_DIR" 8443 "$site_log"
"$BUILD_DIR/temp-numbers" > /dev/null &
app_pid=$!
trap 'kill $app_pid $SAMPLE_SITE_PID 2>/dev/null || true; rm -f "$site_log"' EXIT

fetch_with_button 1
import -window "$WIN" "$TOP/docs/main-window.png"

eval "$(xdotool getwindowgeometry --shell "$WIN")"
# The first row's "阅读短信" button: the last of five equal columns, first row.
xdotool mousemove $((X + WIDTH * 9 / 10)) $((Y + 49)) click 1
reader=$(xdotool search --sync --name "^阅读短信$")
sleep 1
import -window "$reader" "$TOP/docs/reader.png"
echo "wrote docs/main-window.png and docs/reader.png"
