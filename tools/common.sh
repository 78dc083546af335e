# Shared by run.sh and test.sh: Debian packages and the build folder.

BUILD_PACKAGES=(cmake g++ make pkg-config qtbase5-dev libxml2-dev libcurl4-openssl-dev libuchardet-dev libsqlite3-dev libvalijson-dev libbenchmark-dev python3 openssl nghttp2-proxy ccache qttranslations5-l10n unicode-cldr-core)
# The Windows cross build, its toolchain from Debian's source packages, and Wine.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev binutils-mingw-w64-x86-64
  wine64 ninja-build dpkg-dev xz-utils perl patch make cmake python3 tcl gcc openssl xvfb xauth zip nsis xdotool qttranslations5-l10n libvalijson-dev unicode-cldr-core)
# The Qt plugins the Windows folder carries, under Qt's plugins folder.
QT_WINDOWS_PLUGINS=(platforms/qwindows.dll imageformats/qico.dll imageformats/qjpeg.dll styles/qwindowsvistastyle.dll)

# Installs the named Debian packages that are missing.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# Configures (once) and builds into $BUILD_DIR; extra arguments go to cmake's configure step.
build_project() {
  build_in "$BUILD_DIR" "$@"
}

# Configures the given folder; extra arguments go to cmake.
configure_in() {
  local dir=$1
  shift
  local args=()
  command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$TOP" -B "$dir" "${args[@]}" "$@" >/dev/null
}

# Configures and builds everything in the given folder.
build_in() {
  configure_in "$@"
  cmake --build "$1" -j"$(nproc)"
}

# The site address a build folder was configured with.
configured_site_url() {
  sed -n 's/^SITE_BASE_URL:STRING=//p' "$1/CMakeCache.txt"
}

# The bundled sample site's address, and its port, as the build folder knows them.
sample_site_url() {
  sed -n 's/^SAMPLE_SITE_URL:INTERNAL=//p' "$1/CMakeCache.txt"
}
sample_site_port() {
  local url
  url=$(sample_site_url "$1")
  echo "${url##*:}"
}

# Starts the sample site of the build folder $1 on port $2 in the background,
# logging to $3, and waits until it accepts connections; further arguments go
# to the site. Sets SAMPLE_SITE_PID; the caller stops it.
start_sample_site() {
  local dir=$1 port=$2 log=$3
  shift 3
  python3 "$TOP/tools/sample-site/server.py" --port "$port" --certs "$dir/sample-site-certs" "$@" >"$log" 2>&1 &
  SAMPLE_SITE_PID=$!
  local _
  for _ in $(seq 100); do
    grep -q '^PORT ' "$log" && return 0
    kill -0 "$SAMPLE_SITE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the sample site did not start on port $port (is it taken?):" >&2
  cat "$log" >&2
  kill "$SAMPLE_SITE_PID" 2>/dev/null || true
  return 1
}

# Starts Wine's session for the prefix $1 (made if missing) on the current
# display. A session outlives its programs and keeps the display it began on,
# so one left from an earlier Xvfb would fail every window: it is ended first.
# The caller ends ours with `wineserver -k`.
start_wine_session() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k 2>/dev/null || true
  wineserver -w
  local log
  log=$(mktemp)
  # Windows 10, as our users have: Wine's default (7) has Schannel offer no
  # ALPN, and so no HTTP/2.
  if ! wineboot >"$log" 2>&1 </dev/null ||
    ! wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f >>"$log" 2>&1 </dev/null; then
    echo "Wine's session for $1 did not start:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# xdotool search, again when a window went away while it looked (Wine makes
# and drops windows of its own, the tray's among them, and xdotool then stops
# with BadWindow).
find_windows() {
  local try out err status
  err=$(mktemp)
  for try in 1 2 3 4 5 6 7 8 9 10; do
    status=0
    out=$(xdotool search "$@" 2>"$err") || status=$?
    if ! grep -q 'X Error' "$err"; then
      rm -f "$err"
      [ -n "$out" ] && printf '%s\n' "$out"
      return "$status"
    fi
    sleep 0.5
  done
  rm -f "$err"
  return 1
}

# Under X, with the program just started: presses its fetch button (which has
# the focus at first) and closes the completion box, pausing $1 seconds
# between steps. Sets WIN to the main window.
fetch_with_button() {
  WIN=$(find_windows --sync --name "Quorvane Talmerig" | head -n 1)
  sleep "$1"
  xdotool windowfocus --sync "$WIN" key space
  local box
  box=$(find_windows --sync --name "^提示$" | head -n 1)
  sleep "$1"
  xdotool windowfocus --sync "$box" key Return
  sleep "$1"
}

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TOP/build}
# ccache keys on paths relative to the tree, so a fresh clone elsewhere (as
# CI makes) reuses what an earlier one compiled.
export CCACHE_BASEDIR=$TOP
export CCACHE_NOHASHDIR=1
