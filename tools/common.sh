# Shared by run.sh and test.sh: Debian packages and the build folder.

BUILD_PACKAGES=(cmake g++ make pkg-config qtbase5-dev libxml2-dev libcurl4-openssl-dev libbenchmark-dev python3 openssl ccache)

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

# Configures (once) and builds into the given folder.
build_in() {
  local dir=$1
  shift
  local args=()
  command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$TOP" -B "$dir" "${args[@]}" "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$TOP/build}
