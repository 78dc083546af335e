#!/usr/bin/env bash
# Builds Qt 5 (qtbase), libxml2, nghttp2, libcurl, uchardet and SQLite for 64-bit Windows with MinGW-w64,
# from Debian's own source packages, into a cache outside the tree.
# Each library is cached on its own, keyed by its source version, its recipe
# below and the compiler, so that adding or changing a small library does not
# rebuild Qt:
#   ${TEMP_NUMBERS_CACHE:-/var/cache/temp-numbers}/parts/<library>-<key>/
# The parts are then hard-linked into one prefix, whose path is the last line
# printed. About 35 minutes on two cores from scratch: Qt, with the small
# libraries built beside it.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

ensure_packages "${WINDOWS_PACKAGES[@]}"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Source packages come from the archive the machine already uses.
enable_deb_src() {
  local list=/etc/apt/sources.list.d/temp-numbers-src.sources
  [ -f "$list" ] && return 0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | "${sudo[@]}" tee /etc/apt/sources.list.d/temp-numbers-src.list >/dev/null
    "${sudo[@]}" touch "$list"
  fi
  "${sudo[@]}" apt-get update -q
}

source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

host=x86_64-w64-mingw32
jobs=$(nproc)
cache=${TEMP_NUMBERS_CACHE:-/var/cache/temp-numbers}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  "${sudo[@]}" mkdir -p "$cache"
  "${sudo[@]}" chown "$(id -u):$(id -g)" "$cache"
fi
compiler="gcc-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"

# Debian's patches leave the autotools outputs older than their inputs, and
# make would then want automake-1.16 to regenerate them: mark them up to date.
freshen_autotools() {
  touch aclocal.m4 configure
  [ -f config.h.in ] && touch config.h.in
  find . -name Makefile.in -exec touch {} +
}

build_libxml2() {
  local out=$1
  cd libxml2-*/
  freshen_autotools
  ./configure -q --host=$host --prefix="$out" --disable-static --without-python --without-iconv \
    --without-lzma --without-zlib --without-http --without-ftp
  make -j"$jobs" >/dev/null
  make install >/dev/null
}

# The CMake project in the current folder, configured, built and installed
# for Windows into $1; further arguments go to its configure step.
cross_cmake() {
  local out=$1
  shift
  cmake -S . -B build-win -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix -DCMAKE_RC_COMPILER=$host-windres \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" "$@" >/dev/null
  cmake --build build-win -j"$jobs" >/dev/null
  cmake --install build-win >/dev/null
}

build_nghttp2() {
  local out=$1
  cd nghttp2-*/
  # MinGW has both clock_gettime and GetTickCount64, and this release's
  # nghttp2_time.c then misses a helper: take GetTickCount64 alone.
  cross_cmake "$out" -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=OFF -DENABLE_SHARED_LIB=ON -DENABLE_DOC=OFF \
    -DHAVE_CLOCK_GETTIME=OFF
}

# HTTP/2 through the nghttp2 part, whose folder is part of curl's key.
build_curl() {
  local out=$1
  cd curl-*/
  # Debian's last two patches split the build into OpenSSL, GnuTLS and NSS
  # flavours; the Windows build wants plain upstream with Schannel.
  for p in 99_nss.patch 90_gnutls.patch; do
    patch -R -p1 -s <"debian/patches/$p"
  done
  # Schannel offers ALPN, and so HTTP/2, only in MSVC builds of this release;
  # later ones do the same with mingw-w64 9 and up, as here. It also turns
  # ALPN off where it finds itself under Wine, whose Schannel once lacked it;
  # Wine's has it now, and the Wine tests should see what Windows does.
  perl -0pi -e 's/^#if defined\(_MSC_VER\) && \(_MSC_VER >= 1800\) && !defined\(_USING_V110_SDK71_\)$/#if (defined(__MINGW32__) && __MINGW64_VERSION_MAJOR >= 9) || \\\n  (defined(_MSC_VER) && (_MSC_VER >= 1800) \&\& !defined(_USING_V110_SDK71_))/m;
    s/!GetProcAddress\(GetModuleHandle\(TEXT\("ntdll"\)\),\s*"wine_get_version"\) &&\s*//' lib/vtls/schannel.c
  if ! grep -q '__MINGW64_VERSION_MAJOR >= 9' lib/vtls/schannel.c || grep -q wine_get_version lib/vtls/schannel.c; then
    echo "toolchain.sh: curl's schannel.c no longer reads as expected" >&2
    return 1
  fi
  freshen_autotools
  ./configure -q --host=$host --prefix="$out" --disable-static --with-schannel --without-openssl \
    --with-zlib --without-libpsl --without-brotli --without-zstd --without-libidn2 --with-nghttp2="$NGHTTP2" \
    --without-librtmp --without-libssh2 --disable-ldap --disable-manual
  make -j"$jobs" >/dev/null
  make install >/dev/null
}

build_uchardet() {
  local out=$1
  cd uchardet-*/
  cross_cmake "$out" -DBUILD_BINARY=OFF -DBUILD_STATIC=OFF
}

# SQLite's tree makes its one-file amalgamation with tclsh on this machine;
# that file alone is then compiled for Windows as a DLL, with the full-text
# index (FTS5) that Debian's own build has too.
build_sqlite3() {
  local out=$1
  cd sqlite3-*/
  mkdir native
  (cd native && ../configure -q --disable-tcl --disable-readline >/dev/null && make sqlite3.c sqlite3.h >/dev/null)
  mkdir -p "$out/bin" "$out/lib" "$out/include"
  $host-gcc-posix -O2 -shared -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_DEFAULT_WAL_SYNCHRONOUS=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_API='__declspec(dllexport)' native/sqlite3.c -o "$out/bin/libsqlite3-0.dll" \
    -Wl,--out-implib,"$out/lib/libsqlite3.dll.a"
  cp native/sqlite3.h "$out/include/"
}

build_qtbase() {
  local out=$1
  cd qtbase-opensource-src-*/
  # Debian drops the bundled wintab headers, hence no tablet events. Only
  # what the program and its tests load is built: the Direct2D platform
  # plugin (a second copy of the Windows one) and GIF reading are not. The
  # configure step builds qmake with plain make: MAKEFLAGS spreads it.
  MAKEFLAGS=-j$jobs ./configure -xplatform win32-g++ -device-option CROSS_COMPILE=$host- -prefix "$out/qt" \
    -release -shared -opensource -confirm-license -nomake tests -nomake examples \
    -no-opengl -no-dbus -no-icu -no-openssl -no-freetype -no-fontconfig \
    -qt-zlib -qt-libjpeg -qt-libpng -qt-pcre -qt-harfbuzz -no-gif \
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent \
    -no-feature-printer -no-feature-tabletevent -no-feature-direct2d >configure.log 2>&1 || {
    tail -40 configure.log >&2
    return 1
  }
  make -j"$jobs" >make.log 2>&1 || {
    tail -40 make.log >&2
    return 1
  }
  make install >/dev/null 2>&1
}

# part NAME SOURCE_PACKAGE [KEY_EXTRA]: builds one library with build_NAME
# into its own cached folder unless it is there; sets PART to that folder.
part() {
  local name=$1 srcpkg=$2 extra=${3:-}
  local version recipe key
  version=$(source_version "$srcpkg")
  if [ -z "$version" ]; then
    echo "toolchain.sh: source package $srcpkg not available (deb-src entries?)" >&2
    exit 1
  fi
  # The recipe is the build function and the helpers it calls.
  local helpers=(freshen_autotools)
  declare -f "build_$name" | grep -q cross_cmake && helpers+=(cross_cmake)
  recipe=$( (declare -f "build_$name" "${helpers[@]}"; echo "$host $extra") | sha256sum | cut -c1-12)
  key="$name-${version}_${compiler}_$recipe"
  PART="$cache/parts/${key//[^A-Za-z0-9._-]/_}"
  VERSIONS+="$name $version"$'\n'
  [ -f "$PART/.complete" ] && return 0
  echo "== $name $version" >&2
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/temp-numbers-$name.XXXXXX")
  rm -rf "$PART"
  mkdir -p "$PART"
  (
    cd "$work"
    apt-get source -q "$srcpkg=$version" >/dev/null 2>&1
    "build_$name" "$PART"
  ) || {
    rm -rf "$work" "$PART"
    exit 1
  }
  rm -rf "$work"
  touch "$PART/.complete"
}

enable_deb_src
# The small libraries build beside Qt: their configure scripts and one-file
# compiles keep a single core busy, and Qt's build fills the other. Each
# side runs to its end, so a failure on one does not leave the other behind.
small_parts() {
  part libxml2 libxml2
  part nghttp2 nghttp2
  NGHTTP2=$PART
  part curl curl "$NGHTTP2"
  part uchardet uchardet
  part sqlite3 sqlite3
}
small_parts &
small=$!
failed=0
(part qtbase qtbase-opensource-src) || failed=1
wait "$small" || failed=1
[ "$failed" -eq 0 ] || exit 1

# Every part is built now: the same calls again only name their folders.
VERSIONS=""
parts=()
part libxml2 libxml2 && parts+=("$PART")
part nghttp2 nghttp2 && parts+=("$PART")
NGHTTP2=$PART
part curl curl "$NGHTTP2" && parts+=("$PART")
part uchardet uchardet && parts+=("$PART")
part sqlite3 sqlite3 && parts+=("$PART")
part qtbase qtbase-opensource-src && parts+=("$PART")

# The prefix the build uses: the parts hard-linked together.
combined=$(printf '%s\n' "${parts[@]}" | sha256sum | cut -c1-12)
prefix="$cache/mingw-$combined"
if [ ! -f "$prefix/.complete" ]; then
  rm -rf "$prefix"
  mkdir -p "$prefix"
  for p in "${parts[@]}"; do
    cp -al "$p/." "$prefix/"
  done
  rm -f "$prefix/.complete"
  printf '%s' "$VERSIONS" >"$prefix/VERSIONS"
  touch "$prefix/.complete"
  # Earlier combinations are hard links into the parts: cheap, but stale.
  find "$cache" -maxdepth 1 -name 'mingw-*' ! -path "$prefix" -exec rm -rf {} +
fi
echo "$prefix"
