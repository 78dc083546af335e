#!/usr/bin/env bash
# Smoke run of the Windows folder: temp-numbers.exe under Wine in a Wine
# virtual desktop (so windows get their frames and title bars, as on Windows)
# on Xvfb, against the sample site (5 cards a page, so the GBK page 3 is on
# the first screen). Writes three pictures:
#   docs/windows.png      100 %, 1400x900: the table after a fetch, a reader open
#   docs/windows-150.png  150 % (LogPixels 144) on 1920x1080: the table after a fetch
#   docs/windows-tray-menu.png  the tray icon's menu, on Wine's own tray
#   docs/windows-record.png  three numbers saved, read by the watch, and
#                            "短信记录" opened from the list, its record
#                            under %APPDATA%\temp-numbers
# Needs ./test.sh windows to have made build-win64/ and dist/.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
ensure_packages "${WINDOWS_PACKAGES[@]}" xdotool imagemagick fonts-wqy-zenhei fonts-liberation fonts-wine
build="$TOP/build-win64"
folder="$TOP/dist/temp-numbers-win64"
[ -f "$folder/temp-numbers.exe" ] || { echo "screenshot.sh: run ./test.sh windows first" >&2; exit 1; }
# The folder without its distribution.ini, as a build runs: it reads the
# sample site, not the public site a copy for users reads.
exe="$build/shot-folder/temp-numbers.exe"
if [ -z "${SCREENSHOT_INNER:-}" ]; then
  rm -rf "$build/shot-folder"
  cp -r "$folder" "$build/shot-folder"
  rm -f "$build/shot-folder/distribution.ini"
fi

# shoot WIDTH HEIGHT DPI OUT [reader|record]
shoot() {
  local width=$1 height=$2 dpi=$3 out=$4 then=${5:-}
  if [ -z "${SCREENSHOT_INNER:-}" ]; then
    SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 ${width}x${height}x24" "$0" inner "$@"
    return
  fi
  local prefix="$build/wine-shot-$dpi"
  start_wine_session "$prefix"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k
  wineserver -w
  shot_log=$(mktemp)
  start_sample_site "$build" "$(sample_site_port "$build")" "$shot_log" --cards 5
  wine explorer "/desktop=shot,${width}x${height}" "$exe" >"$build/smoke-trace-$dpi.txt" 2>/dev/null &
  shot_app=$!
  trap 'kill $SAMPLE_SITE_PID $shot_app 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -f "$shot_log"' EXIT
  local desktop
  desktop=$(xdotool search --sync --name "shot")
  # Inside the virtual desktop the program's windows are not X windows: keys
  # go to its active window. The fetch button has the focus at first.
  sleep 4
  xdotool windowfocus --sync "$desktop" key space
  sleep 6
  xdotool key Return # the completion box
  sleep 2
  # The window is centred; its title bar and the table's header come first,
  # then rows of 30 pixels.
  local x=$(((width - 1160) / 2)) y=$(((height - 700) / 2))
  if [ "$then" = reader ]; then
    # Row 17 is page 3's first card, from the GBK page.
    xdotool mousemove $((x + 1160 / 3)) $((y + 40 + 16 * 30)) click 1
    sleep 1
    xdotool mousemove $((x + 1160 * 9 / 10)) $((y + 40 + 16 * 30)) click 1
    sleep 3
  elif [ "$then" = record ]; then
    # "收藏号码", the sixth entry of the row's menu, on three rows; then
    # "我的号码…", the seventh, and Ctrl+H there once the watch has read them.
    local row
    for row in 0 2 4; do
      xdotool mousemove $((x + 1160 / 3)) $((y + 55 + row * 30)) click 1 click 3
      sleep 1
      xdotool key --repeat 6 Down key Return
      sleep 1
      xdotool key Return # "收藏号码成功!"
      sleep 1
    done
    xdotool mousemove $((x + 1160 / 3)) $((y + 55)) click 3
    sleep 1
    xdotool key --repeat 7 Down key Return
    sleep 15
    xdotool key ctrl+h
    sleep 4
  fi
  import -window root "$out"
  echo "rows traced: $(grep -c '^接收的数据' "$build/smoke-trace-$dpi.txt" || true); wrote ${out#"$TOP"/}"
}

# The tray icon's menu. Outside a virtual desktop Wine keeps the icons in a
# window of its own, "Wine System Tray".
shoot_tray() {
  local out=$1
  if [ -z "${SCREENSHOT_INNER:-}" ]; then
    SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 800x500x24" "$0" tray "$@"
    return
  fi
  start_wine_session "$build/wine-shot-tray"
  # Started as at login: no window over the tray.
  wine "$exe" --tray >/dev/null 2>&1 &
  shot_app=$!
  trap 'kill $shot_app 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
  local tray
  tray=$(xdotool search --sync --onlyvisible --name "^Wine System Tray$" | head -n 1)
  sleep 3
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  # The first icon sits at the window's left end.
  xdotool mousemove $((X + 10)) $((Y + HEIGHT / 2)) click 3
  sleep 2
  import -window root -crop 240x200+0+12 +repage "$out"
  echo "wrote ${out#"$TOP"/}"
}

if [ "${1:-}" = inner ]; then
  shift
  shoot "$@"
  exit
fi
if [ "${1:-}" = tray ]; then
  shift
  shoot_tray "$@"
  exit
fi
# ./screenshot.sh record: the record's picture alone.
if [ "${1:-}" = record ]; then
  shoot 1400 900 96 "$TOP/docs/windows-record.png" record
  exit
fi
shoot 1400 900 96 "$TOP/docs/windows.png" reader
shoot 1920 1080 144 "$TOP/docs/windows-150.png"
shoot 1400 900 96 "$TOP/docs/windows-record.png" record
shoot_tray "$TOP/docs/windows-tray-menu.png"
