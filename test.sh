#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" clang-format

# Style first: it is the cheapest check.
cd "$TOP"
if ! clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h'); then
  echo "test.sh: code not formatted; run: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
  exit 1
fi

build_project
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
