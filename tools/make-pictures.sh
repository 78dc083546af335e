#!/usr/bin/env bash
# Redraws resources/ic.ico and resources/wx.jpg. Needs a CJK font for the card's text.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if ! fc-list | grep -qi "WenQuanYi Zen Hei"; then
  apt-get install -y fonts-wqy-zenhei
fi
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" --target make-pictures
QT_QPA_PLATFORM=offscreen "$top/build/tools/make-pictures/make-pictures" "$top/resources"
