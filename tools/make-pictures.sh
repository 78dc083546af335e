#!/usr/bin/env bash
# Redraws ui/resources/ic.ico, ui/resources/wx.jpg and resources/temp-numbers.ico.
# Needs a CJK font for the card's text.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" fonts-wqy-zenhei
cmake -S "$TOP" -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target make-pictures
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/make-pictures/make-pictures" "$TOP/ui/resources" "$TOP/resources"
