#!/usr/bin/env bash
# Builds Qt 5 (qtbase), libxml2 and libcurl for 64-bit Windows with MinGW-w64,
# from Debian's own source packages, into a cache outside the tree:
#   ${TEMP_NUMBERS_CACHE:-/var/cache/temp-numbers}/mingw-<versions and recipe hash>/
# A finished prefix is reused; prints its path as the last line.
# About 45 minutes on two cores from scratch.
set -euo pipefail
source "$(dirname "$0")/../common.sh"

ensure_packages "${WINDOWS_PACKAGES[@]}"

# Source packages come from the archive the machine already uses.
enable_deb_src() {
  local list=/etc/apt/sources.list.d/temp-numbers-src.sources
  [ -f "$list" ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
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

enable_deb_src
qt_version=$(source_version qtbase-opensource-src)
curl_version=$(source_version curl)
xml_version=$(source_version libxml2)
if [ -z "$qt_version" ] || [ -z "$curl_version" ] || [ -z "$xml_version" ]; then
  echo "toolchain.sh: the source packages are not available (deb-src entries?)" >&2
  exit 1
fi
recipe=$(sha256sum "$0" | cut -c1-12)
key="qt-${qt_version}_curl-${curl_version}_xml-${xml_version}_${recipe}"
key=${key//[^A-Za-z0-9._-]/_}
cache=${TEMP_NUMBERS_CACHE:-/var/cache/temp-numbers}
prefix="$cache/mingw-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

host=x86_64-w64-mingw32
jobs=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/temp-numbers-mingw.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
cd "$work"
apt-get source -q "qtbase-opensource-src=$qt_version" "curl=$curl_version" "libxml2=$xml_version" >/dev/null

# Debian's patches leave the autotools outputs older than their inputs, and
# make would then want automake-1.16 to regenerate them: mark them up to date.
freshen_autotools() {
  touch aclocal.m4 configure
  [ -f config.h.in ] && touch config.h.in
  find . -name Makefile.in -exec touch {} +
}

echo "== libxml2 $xml_version"
(
  cd libxml2-*/
  freshen_autotools
  ./configure -q --host=$host --prefix="$prefix" --disable-static --without-python --without-iconv \
    --without-lzma --without-zlib --without-http --without-ftp
  make -j"$jobs" >/dev/null
  make install >/dev/null
)

echo "== curl $curl_version"
(
  cd curl-*/
  # Debian's last two patches split the build into OpenSSL, GnuTLS and NSS
  # flavours; the Windows build wants plain upstream with Schannel.
  for p in 99_nss.patch 90_gnutls.patch; do
    patch -R -p1 -s <"debian/patches/$p"
  done
  freshen_autotools
  ./configure -q --host=$host --prefix="$prefix" --disable-static --with-schannel --without-openssl \
    --with-zlib --without-libpsl --without-brotli --without-zstd --without-libidn2 --without-nghttp2 \
    --without-librtmp --without-libssh2 --disable-ldap --disable-manual
  make -j"$jobs" >/dev/null
  make install >/dev/null
)

echo "== qtbase $qt_version (about 35 minutes on two cores)"
(
  cd qtbase-opensource-src-*/
  # Debian drops the bundled wintab headers, hence no tablet events.
  ./configure -xplatform win32-g++ -device-option CROSS_COMPILE=$host- -prefix "$prefix/qt" \
    -release -shared -opensource -confirm-license -nomake tests -nomake examples \
    -no-opengl -no-dbus -no-icu -no-openssl -no-freetype -no-fontconfig \
    -qt-zlib -qt-libjpeg -qt-libpng -qt-pcre -qt-harfbuzz \
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent \
    -no-feature-printer -no-feature-tabletevent >configure.log 2>&1 || {
    tail -40 configure.log >&2
    exit 1
  }
  make -j"$jobs" >make.log 2>&1 || {
    tail -40 make.log >&2
    exit 1
  }
  make install >/dev/null 2>&1
)

printf 'qtbase %s\ncurl %s\nlibxml2 %s\n' "$qt_version" "$curl_version" "$xml_version" >"$prefix/VERSIONS"
touch "$prefix/.complete"
echo "$prefix"
