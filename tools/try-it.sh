#!/usr/bin/env bash
# The README's "Trying it", done as a person would and timed: ./run.sh (which
# builds and starts the live sample site), a collection, the picker with a
# service typed, "用这个号码", a code sent with send.sh and found on the
# clipboard, then a code to the saved number told of in the tray. Under its
# own Xvfb with a tray (trayer), driven with xdotool. Writes the README's
# pictures of the walk (docs/picker.png, docs/take-waiting.png,
# docs/take-code-copied.png, docs/tray-alert.png, docs/tray-menu.png) and prints:
#   - the seconds from ./run.sh to the picker's first recommended number;
#   - the seconds from send.sh to the code on the clipboard;
#   - with --wait-by-itself, the seconds a second take waits for a code the
#     live site sends unasked (up to 6 minutes);
#   - the live site's messages per minute and the share with a code.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages xvfb xauth xdotool xclip trayer imagemagick fonts-wqy-zenhei

if [ -z "${TRY_IT_INNER:-}" ]; then
  export TRY_IT_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
by_itself=0
[ "${1:-}" = "--wait-by-itself" ] && by_itself=1

# The saved numbers and settings of this walk, not the user's own.
export XDG_DATA_HOME XDG_CONFIG_HOME
XDG_DATA_HOME=$(mktemp -d)
XDG_CONFIG_HOME=$(mktemp -d)
log=$(mktemp)
trayer --edge top --align right --widthtype request --height 28 --transparent false >/dev/null 2>&1 &
tray_pid=$!
started=$(date +%s.%N)
"$TOP/run.sh" >"$log" 2>&1 &
run_pid=$!
trap 'cp "$log" /tmp/try-it.log; kill $run_pid $tray_pid 2>/dev/null; pkill -f "$BUILD_DIR/temp-numbers" 2>/dev/null; rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$log"' EXIT

since() { python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$(date +%s.%N)"; }
clip() { xclip -o -selection clipboard 2>/dev/null || true; }
site() { python3 - "$(sample_site_url "$BUILD_DIR")" "$BUILD_DIR/sample-site-certs/ca.pem" "$1" <<'PY'
import ssl, sys, urllib.request
print(urllib.request.urlopen(sys.argv[1] + "/__control/" + sys.argv[3],
                             context=ssl.create_default_context(cafile=sys.argv[2]), timeout=10).read().decode())
PY
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1 _
  shift
  for _ in $(seq $((limit * 4))); do
    "$@" && return 0
    sleep 0.25
  done
  echo "try-it.sh: gave up waiting for: $*; the screen is in /tmp/try-it-failed.png" >&2
  import -window root /tmp/try-it-failed.png
  return 1
}

# The build may take minutes on a fresh clone.
WIN=$(find_windows --sync --name "Quorvane Talmerig" | head -n 1)
fetch_with_button 1
eval "$(xdotool getwindowgeometry --shell "$WIN")"
main_x=$X main_y=$Y main_w=$WIDTH

# "挑选号码…", the context menu's ninth entry; the picker beside the main window.
xdotool mousemove $((main_x + main_w / 4)) $((main_y + 49)) click 1 click 3
sleep 0.5
xdotool key --repeat 8 Down key Return
picker=$(find_windows --sync --name "^挑选号码$" | head -n 1)
xdotool windowmove --sync "$picker" 1090 40
xdotool windowfocus --sync "$picker" key ctrl+f
xdotool type --delay 80 "Telegram"
wait_for 120 grep -q "^推荐号码 .* Telegram" "$log"
first_choice=$(since "$started")
# The whole check: 6 pages a second at most.
sleep 40
xdotool mousemove 0 1079
import -window "$picker" "$TOP/docs/picker.png"

# "用这个号码": the number on the clipboard, its reader waiting.
eval "$(xdotool getwindowgeometry --shell "$picker")"
xdotool mousemove $((X + WIDTH - 148)) $((Y + 24)) click 1
reader=$(find_windows --sync --name "^阅读短信$" | head -n 1)
wait_for 10 bash -c '[[ "$(xclip -o -selection clipboard 2>/dev/null)" == +* ]]'
number=$(clip)
sleep 6
import -window "$reader" "$TOP/docs/take-waiting.png"

sent=$(date +%s.%N)
"$TOP/tools/sample-site/send.sh" "$number" Telegram
wait_for 30 bash -c '[[ "$(xclip -o -selection clipboard 2>/dev/null)" =~ ^[0-9]{4,8}$ ]]'
to_clipboard=$(since "$sent")
sleep 1
import -window "$reader" "$TOP/docs/take-code-copied.png"
# The number is saved now; the reader's next refresh counts as its page seen.
sleep 7
xdotool windowfocus --sync "$reader" key Escape
sleep 1

by_itself_s=-
if [ $by_itself -eq 1 ]; then
  # Another take: the live site sends codes now and then to a page being read.
  xdotool mousemove $((X + WIDTH - 148)) $((Y + 24)) click 1
  reader=$(find_windows --sync --name "^阅读短信$" | head -n 1)
  wait_for 10 bash -c '[[ "$(xclip -o -selection clipboard 2>/dev/null)" == +* ]]'
  waited=$(date +%s.%N)
  if wait_for 360 bash -c '[[ "$(xclip -o -selection clipboard 2>/dev/null)" =~ ^[0-9]{4,8}$ ]]'; then
    by_itself_s=$(since "$waited")
  fi
  xdotool windowfocus --sync "$reader" key Escape
  sleep 1
fi

# The number taken is saved: a code to it is told of in the tray at the
# watch's next round, at once with "立即检查" (the saved list's fourth button).
xdotool mousemove $((main_x + main_w / 4)) $((main_y + 49)) click 1 click 3
sleep 0.5
xdotool key --repeat 7 Down key Return
saved=$(find_windows --sync --name "^我的号码$" | head -n 1)
# Out of the picture: the picker.
xdotool windowmove "$picker" 1920 0
xdotool windowmove --sync "$saved" 980 60
sleep 5
"$TOP/tools/sample-site/send.sh" "$number" WhatsApp
eval "$(xdotool getwindowgeometry --shell "$saved")"
xdotool mousemove $((X + 335)) $((Y + HEIGHT - 24)) click 1
xdotool mousemove 0 1079
wait_for 60 grep -q "^收藏号码新短信" "$log"
sleep 1
import -window root -crop 940x560+980+0 +repage "$TOP/docs/tray-alert.png"

# The tray icon's menu: a right-click on the icon, which trayer holds.
tray=$(xdotool search --onlyvisible --name "^panel$" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1
import -window root -crop 280x180+1640+0 +repage "$TOP/docs/tray-menu.png"
xdotool key Escape

delivered=$(site delivered)
python3 - "$delivered" <<'PY'
import sys
rows = [line.split("\t") for line in sys.argv[1].splitlines() if line]
arrivals = [r for r in rows if r[2] == "arrival"]
if len(arrivals) > 1:
    span = (float(arrivals[-1][0]) - float(arrivals[0][0])) / 60
    codes = sum(r[3] == "code" for r in arrivals)
    print("live site: %d messages arrived by themselves in %.1f min: %.1f a minute, %.0f%% with a code; "
          "%d more to pages being read, %d sent on request"
          % (len(arrivals), span, (len(arrivals) - 1) / span, 100.0 * codes / len(arrivals),
             sum(r[2] == "watched" for r in rows), sum(r[2] == "sent" for r in rows)))
PY
echo "./run.sh to the picker's first recommended number: $first_choice s"
echo "send.sh to the code on the clipboard: $to_clipboard s"
echo "a code that came by itself, after: $by_itself_s s"
echo "wrote docs/picker.png, docs/take-waiting.png, docs/take-code-copied.png, docs/tray-alert.png and docs/tray-menu.png"
