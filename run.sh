#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled sample site and the program.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build_project

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session or under xvfb-run." >&2
  exit 1
fi

site_url=$(sed -n 's/^SITE_BASE_URL:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
if [ "$site_url" = "https://127.0.0.1:8443" ]; then
  python3 "$TOP/tools/sample-site/server.py" --port 8443 --certs "$BUILD_DIR/sample-site-certs" > "$BUILD_DIR/sample-site.log" 2>&1 &
  site_pid=$!
  trap 'kill $site_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q '^PORT ' "$BUILD_DIR/sample-site.log" && break
    if ! kill -0 $site_pid 2>/dev/null; then
      echo "run.sh: the sample site did not start (is port 8443 taken?):" >&2
      cat "$BUILD_DIR/sample-site.log" >&2
      exit 1
    fi
    sleep 0.1
  done
fi
"$BUILD_DIR/temp-numbers"
