#!/usr/bin/env bash
# The setup program under Wine, as a user meets it: a silent install into a
# fresh Wine prefix, then its files, Start-menu shortcut and Apps entry are
# checked; the installed program starts, fetches from the sample site, shows
# its tray icon and closes cleanly; its profile tools print their answers; a silent uninstall then leaves nothing
# behind. Runs on an X display (the Windows stage starts one).
# usage: install-check.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build=${1:?usage: install-check.sh BUILD_DIR}
setup="$TOP/dist/temp-numbers-setup.exe"
folder="$TOP/dist/temp-numbers-win64"
prefix="$build/wine-install"
rm -rf "$prefix"
start_wine_session "$prefix"
work=$(mktemp -d)
cleanup() {
  kill "${SAMPLE_SITE_PID:-}" "${app:-}" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "install-check.sh: $*" >&2
  exit 1
}
user_dir="$prefix/drive_c/users/$(id -un)"
installed="$user_dir/AppData/Local/Programs/temp-numbers"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane Talmerig.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\temp-numbers'

wine "$setup" /S
wineserver -w
# Every file of the portable folder, and the uninstaller.
(cd "$folder" && find . -type f | sort) >"$work/expected"
echo ./uninstall.exe >>"$work/expected"
(cd "$installed" && find . -type f | sort) >"$work/got"
sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/got" || fail "installed files differ from the folder's"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString EstimatedSize; do
  grep -q "^ *$value " <<<"$entry" || fail "the Apps entry has no $value: $entry"
done
grep -q 'DisplayName *REG_SZ *Quorvane Talmerig' <<<"$entry" || fail "wrong DisplayName: $entry"
echo "installed: $(wc -l <"$work/got") files, shortcut, Apps entry"

# Out of the box it reads the carried public site and offers no site on
# localhost; with no network here, its failure names the site and why.
grep -q '^builtIn=false' "$installed/distribution.ini" || fail "the copy offers the sample site: $(cat "$installed/distribution.ini")"
wine "$installed/temp-numbers.exe" >"$work/first.txt" 2>/dev/null &
app=$!
fetch_with_button 1
read_line=$(grep '^读取的网站' "$work/first.txt" | tail -n 1 | tr -d '\r')
[ "$read_line" = "读取的网站 SMS24.me https://sms24.me" ] || fail "out of the box it reads: '$read_line'"
failed=$(grep '^获取手机号码失败' "$work/first.txt" | tr -d '\r' || true)
grep -q '网站 SMS24.me：' <<<"$failed" || fail "without a network no failure named the site: $(cat "$work/first.txt")"
echo "out of the box: $read_line; offline: ${failed#获取手机号码失败 }"
wine taskkill /im temp-numbers.exe >/dev/null 2>&1
wait "$app" || fail "the installed program did not close cleanly"

# Its profile copied into the sites folder stands in for it (as a user mends
# it), here on the sample site of that layout: read, a row each number.
# On a port of its own: the sample site's address is the built-in site's, for
# which a profile would stand in.
start_sample_site "$build" 0 "$work/site.log" --pages 2 --cards 3 --family callouts
callouts_url="https://localhost:$(sed -n 's/^PORT //p' "$work/site.log")"
sites="$user_dir/AppData/Roaming/temp-numbers/sites"
mkdir -p "$sites"
wine "$installed/temp-numbers.exe" --site-profile sms24me >"$work/carried.json" 2>/dev/null || fail "--site-profile sms24me failed"
python3 - "$work/carried.json" "$callouts_url" "$build/sample-site-certs/ca.pem" >"$sites/sms24me.json" <<'PY'
import json, sys
profile = json.load(open(sys.argv[1], encoding="utf-8"))
profile["address"] = sys.argv[2]
profile["certificate"] = open(sys.argv[3]).read()
print(json.dumps(profile, ensure_ascii=False, indent=2))
PY
wine "$installed/temp-numbers.exe" >"$work/trace.txt" 2>/dev/null &
app=$!
fetch_with_button 1
rows=$(grep -c '^接收的数据' "$work/trace.txt" || true)
[ "$rows" -eq 6 ] || fail "the installed program added $rows rows, not 6: $(grep -v '^请求' "$work/trace.txt" | head -n 5)"
echo "the installed program fetched $rows rows with its profile's copy"

# Its icon in the tray while it runs: where X has no tray, Wine shows one in
# a window of its own, and only while it holds an icon.
tray_shown() {
  local out
  out=$(find_windows --onlyvisible --name "^Wine System Tray$") || return 1
  [ -n "$out" ]
}
for _ in $(seq 20); do tray_shown && break; sleep 0.5; done
tray_shown || fail "no tray icon"
! grep -q '^没有系统托盘' "$work/trace.txt" || fail "the program found no tray"
# Closed as a user closes it, it ends by itself, with its icon.
wine taskkill /im temp-numbers.exe >/dev/null 2>&1
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "the installed program exited with $status after its window closed"
for _ in $(seq 20); do tray_shown || break; sleep 0.5; done
! tray_shown || fail "the tray icon outlived the program"
echo "the installed program showed its tray icon and closed cleanly"

# The tools for a site profile's author print where they were started from.
wine "$installed/temp-numbers.exe" --site-profile >"$work/profile.json" 2>/dev/null || fail "--site-profile failed"
grep -q '"listing"' "$work/profile.json" || fail "--site-profile printed no profile: $(head -c 300 "$work/profile.json")"
# The check of the carried profile's copy, on the sample site it reads.
profile_path=$(wine winepath -w "$sites/sms24me.json" 2>/dev/null | tr -d '\r')
status=0
wine "$installed/temp-numbers.exe" --check-site "$profile_path" >"$work/check.txt" 2>/dev/null || status=$?
[ "$status" -eq 0 ] && grep -q '^结论：能读' "$work/check.txt" ||
  fail "--check-site of the carried profile's copy said (exit $status): $(cat "$work/check.txt")"
echo "--site-profile and --check-site: $(tail -n 1 "$work/check.txt" | tr -d '\r')"

# The login entry as the program writes it ("开机时在托盘中启动") goes with the
# copy it starts.
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
exe=$(wine winepath -w "$installed/temp-numbers.exe" 2>/dev/null | tr -d '\r')
wine reg add "$run" /v temp-numbers /d "\"$exe\" --tray" /f >/dev/null 2>&1
wine reg query "$run" /v temp-numbers >/dev/null 2>&1 || fail "the login entry could not be written"

wine "$installed/uninstall.exe" /S
wineserver -w
if wine reg query "$run" /v temp-numbers >/dev/null 2>&1; then
  fail "the login entry is left"
fi
echo "uninstalled: the login entry went with it"
[ ! -e "$installed" ] || fail "left behind: $(find "$installed")"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
if wine reg query "$key" >/dev/null 2>&1; then
  fail "the Apps entry is left"
fi
echo "uninstalled: no files, shortcut or Apps entry left"
