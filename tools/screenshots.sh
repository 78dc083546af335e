#!/usr/bin/env bash
# Remakes docs/main-window.png, docs/reader.png, docs/reader-new-message.png,
# docs/saved-numbers.png, docs/remove-confirmation.png, docs/saved-watch.png
# and docs/message-record.png:
# the program under a real X server (Xvfb) against the live sample site, driven with xdotool, captured with
# ImageMagick. Needs the default (sample site) build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth xdotool imagemagick fonts-wqy-zenhei curl
build_project >/dev/null

if [ -z "${SCREENSHOTS_INNER:-}" ]; then
  export SCREENSHOTS_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

# The saved numbers go into a folder of this run, not the user's own.
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
site_log=$(mktemp)
start_sample_site "$BUILD_DIR" "$(sample_site_port "$BUILD_DIR")" "$site_log" --live
"$BUILD_DIR/temp-numbers" > /dev/null &
app_pid=$!
trap 'kill $app_pid $SAMPLE_SITE_PID 2>/dev/null || true; rm -rf "$site_log" "$XDG_DATA_HOME"' EXIT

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
xdotool windowfocus --sync "$reader" key Escape
sleep 1

# Three rows saved through the context menu ("收藏号码", the sixth entry), a
# note on one, and the list ("我的号码…", the seventh).
menu_entry() {
  xdotool mousemove $((X + WIDTH / 4)) $((Y + 49 + 30 * $1)) click 1 click 3
  sleep 0.5
  xdotool key --repeat "$2" Down key Return
  sleep 0.5
}
for row in 2 0 4; do
  menu_entry "$row" 6
  box=$(xdotool search --sync --name "^提示$")
  xdotool windowfocus --sync "$box" key Return
  sleep 1
done
menu_entry 0 7
saved=$(xdotool search --sync --name "^我的号码$")
sleep 1
xdotool windowfocus --sync "$saved" key Down key End key F2
xdotool type --delay 50 "bank login"
xdotool key Return
sleep 1
import -window "$saved" "$TOP/docs/saved-numbers.png"

# Removing one asks first, with Qt's own buttons in Chinese. "删除号码" is the
# third button of the bottom row.
eval "$(xdotool getwindowgeometry --shell "$saved")"
xdotool mousemove $((X + 238)) $((Y + HEIGHT - 24)) click 1
box=$(xdotool search --sync --name "^提示$")
sleep 1
import -window "$box" "$TOP/docs/remove-confirmation.png"
xdotool windowfocus --sync "$box" key Escape
sleep 1

# The watch: the numbers just saved are read once (their pages taken as
# seen), then a code comes to one of them and "立即检查", the fourth button,
# finds it.
sleep 12
curl -s -G --cacert "$BUILD_DIR/sample-site-certs/ca.pem" "$(sample_site_url "$BUILD_DIR")/__control/message" \
  --data-urlencode "number=$number" \
  --data-urlencode "text=【Telegram】Telegram code 482913. Do not give this code to anyone." >/dev/null
xdotool mousemove $((X + 335)) $((Y + HEIGHT - 24)) click 1
# The round reads each saved number, 3 s apart; no tooltip in the picture.
xdotool mousemove 0 0
sleep 12
import -window "$saved" "$TOP/docs/saved-watch.png"

# The record: a burst of messages pushes the number's oldest off its page;
# they stay in the record, marked and grey. Shown by searching the number
# among all, scrolled to its oldest.
for i in $(seq 1 24); do
  curl -s -G --cacert "$BUILD_DIR/sample-site-certs/ca.pem" "$(sample_site_url "$BUILD_DIR")/__control/message" \
    --data-urlencode "number=$number" \
    --data-urlencode "text=【Amazon】$((300000 + i * 7919)) is your Amazon OTP. Do not share it." >/dev/null
done
xdotool mousemove $((X + 335)) $((Y + HEIGHT - 24)) click 1
xdotool mousemove 0 0
sleep 12
xdotool windowfocus --sync "$saved" key ctrl+h
record=$(xdotool search --sync --name "^短信记录$")
sleep 1
xdotool windowfocus --sync "$record" key alt+n key Down
sleep 0.5
xdotool key alt+f
xdotool type --delay 30 "${number#+}"
sleep 1
xdotool key Tab key ctrl+End
sleep 1
xdotool key --repeat 9 Up
sleep 1
import -window "$record" "$TOP/docs/message-record.png"
echo "wrote docs/main-window.png, docs/reader.png, docs/reader-new-message.png, docs/saved-numbers.png," \
  "docs/remove-confirmation.png, docs/saved-watch.png and docs/message-record.png"
