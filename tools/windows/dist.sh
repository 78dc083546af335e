#!/usr/bin/env bash
# Makes the portable Windows folder and its zip from a cross build:
#   dist/temp-numbers-win64/ and dist/temp-numbers-win64.zip
# usage: dist.sh BUILD_DIR MINGW_PREFIX
# Then checks every PE import of the folder: each DLL must be in the folder or
# be a Windows system DLL.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
build=${1:?usage: dist.sh BUILD_DIR MINGW_PREFIX}
prefix=${2:?usage: dist.sh BUILD_DIR MINGW_PREFIX}
host=x86_64-w64-mingw32
out="$TOP/dist/temp-numbers-win64"
rm -rf "$out" "$out.zip"
mkdir -p "$out"

runtime() {
  "$host-g++-posix" -print-file-name="$1"
}
cp "$build/temp-numbers.exe" "$out/"
cp "$prefix/qt/bin/Qt5Core.dll" "$prefix/qt/bin/Qt5Gui.dll" "$prefix/qt/bin/Qt5Widgets.dll" "$out/"
for plugin in "${QT_WINDOWS_PLUGINS[@]}"; do
  mkdir -p "$out/$(dirname "$plugin")"
  cp "$prefix/qt/plugins/$plugin" "$out/$plugin"
done
mkdir -p "$out/translations"
cp "$build/translations/qtbase_zh_CN.qm" "$out/translations/"
cp "$prefix/bin/libcurl-4.dll" "$prefix/bin/libnghttp2.dll" "$prefix/bin/libxml2-2.dll" "$prefix/bin/libuchardet.dll" "$prefix/bin/libsqlite3-0.dll" "/usr/$host/lib/zlib1.dll" "$out/"
cp "$(runtime libstdc++-6.dll)" "$(runtime libgcc_s_seh-1.dll)" "/usr/$host/lib/libwinpthread-1.dll" "$out/"
"$host-strip" --strip-unneeded "$out"/*.dll "$out"/*/*.dll "$out/temp-numbers.exe"

# Windows' own DLLs, which every Windows 10 and later has.
system_dll() {
  case "${1,,}" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | ws2_32.dll | \
      crypt32.dll | bcrypt.dll | secur32.dll | normaliz.dll | wldap32.dll | iphlpapi.dll | winmm.dll | uxtheme.dll | \
      dwmapi.dll | imm32.dll | comdlg32.dll | version.dll | netapi32.dll | userenv.dll | mpr.dll | wtsapi32.dll | \
      shlwapi.dll | msvcrt.dll | comctl32.dll | setupapi.dll | d3d9.dll | d3d11.dll | dxgi.dll | api-ms-win-*) return 0 ;;
  esac
  return 1
}
missing=0
while IFS= read -r pe; do
  while IFS= read -r dll; do
    if [ ! -f "$(dirname "$pe")/$dll" ] && [ ! -f "$out/$dll" ] && ! system_dll "$dll"; then
      echo "dist.sh: ${pe#"$out"/} imports $dll, which is neither in the folder nor a Windows DLL" >&2
      missing=1
    fi
  done < <("$host-objdump" -p "$pe" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$out" -name '*.exe' -o -name '*.dll')
[ $missing -eq 0 ] || exit 1

# The sites a copy for users reads from its first start: the carried public
# site; the built-in one only where it is a real site, not the sample site
# that answers on the machine that built it.
if [ "$(configured_site_url "$build")" = "$(sample_site_url "$build")" ]; then builtin=false; else builtin=true; fi
printf '; The sites this copy offers and reads at its first start.\r\n[sites]\r\nbuiltIn=%s\r\nenabled=sms24me\r\n' \
  "$builtin" >"$out/distribution.ini"

(cd "$TOP/dist" && zip -qr temp-numbers-win64.zip temp-numbers-win64)

# The setup program installs the same files; its uninstaller removes just those.
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
win_path() { # a/b/c -> \a\b\c
  local p=${1#./}
  [ "$p" = . ] && return 0
  printf '\\%s' "${p//\//\\}"
}
(
  cd "$out"
  find . -type f | sort | while read -r f; do
    echo "SetOutPath \"\$INSTDIR$(win_path "$(dirname "$f")")\""
    echo "File \"$out/${f#./}\""
  done
) >"$lists/in.nsh"
(
  cd "$out"
  find . -type f | sort | while read -r f; do
    echo "Delete \"\$INSTDIR$(win_path "$f")\""
  done
  find . -mindepth 1 -type d | sort -r | while read -r d; do
    echo "RMDir \"\$INSTDIR$(win_path "$d")\""
  done
) >"$lists/out.nsh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
IFS=. read -r v1 v2 v3 v4 <<<"$version"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION4="${v1:-0}.${v2:-0}.${v3:-0}.${v4:-0}" \
  -DFILES_IN="$lists/in.nsh" -DFILES_OUT="$lists/out.nsh" -DICON="$TOP/resources/temp-numbers.ico" \
  -DOUTFILE="$TOP/dist/temp-numbers-setup.exe" "$TOP/tools/windows/installer.nsi"
echo "dist.sh: $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1); imports checked;" \
  "dist/temp-numbers-win64.zip, dist/temp-numbers-setup.exe ($(du -h "$TOP/dist/temp-numbers-setup.exe" | cut -f1))"
