#!/usr/bin/env bash
# Remakes docs/main-window.png, docs/reader.png and docs/reader-new-message.png: the program under a real X
# server (Xvfb) against the sample site, driven with xdotool, captured with
# ImageMagick. Needs the default (sample site) build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick fonts-wqy-zenhei curl
build_project >/dev/null

if [ -z "${SCREENSHOTS_INNER:-}" ]; then
  export SCREENSHOTS_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

site_log=$(mktemp)
start_sample_site "$BUILD_DIR" "$(sample_site_port "$BUILD_DIR")" "$site_log"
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

# A message arrives while the reader is open: it shows on the next refresh,
# in bold, with its code in the status line.
number=$(python3 -c "import sys; sys.path.insert(0, '$TOP/tools/sample-site'); import server; \
print(server.Site(16, 12)._entries(0)[0][0])")
curl -s -G --cacert "$BUILD_DIR/sample-site-certs/ca.pem" "$(sample_site_url "$BUILD_DIR")/__control/message" \
  --data-urlencode "number=$number" --data-urlencode "text=【抖音】验证码 578585，用于登录，5分钟内有效。" >/dev/null
sleep 7
import -window "$reader" "$TOP/docs/reader-new-message.png"
echo "wrote docs/main-window.png, docs/reader.png and docs/reader-new-message.png"
