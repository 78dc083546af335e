#!/usr/bin/env bash
# Installs what is missing, builds the program, starts the bundled sample site
# (when the build points at it) and the program.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session or under xvfb-run." >&2
  exit 1
fi
ensure_packages "${BUILD_PACKAGES[@]}"
configure_in "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j"$(nproc)" --target temp-numbers

if [ "$(configured_site_url "$BUILD_DIR")" = "$(sample_site_url "$BUILD_DIR")" ]; then
  if ! start_sample_site "$BUILD_DIR" "$(sample_site_port "$BUILD_DIR")" "$BUILD_DIR/sample-site.log" --live; then
    echo "run.sh: cannot start the program without its site." >&2
    exit 1
  fi
  trap 'kill $SAMPLE_SITE_PID 2>/dev/null || true' EXIT
fi
"$BUILD_DIR/temp-numbers"
