#!/usr/bin/env bash
# Sends a code of a service to a number of the running sample site, as that
# service would: ./tools/sample-site/send.sh +8613012345678 Telegram
# The number must be one the site lists; the service one it knows (a wrong
# one is named and nothing is sent). The site is the one run.sh started for
# the build folder (BUILD_DIR, build/ by default).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
if [ $# -ne 2 ]; then
  echo "usage: $0 NUMBER SERVICE   (e.g. $0 +8613012345678 Telegram)" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  echo "send.sh: no build in $BUILD_DIR; start the program with ./run.sh first." >&2
  exit 1
fi
exec python3 - "$(sample_site_url "$BUILD_DIR")" "$BUILD_DIR/sample-site-certs/ca.pem" "$1" "$2" <<'PY'
import ssl, sys, urllib.error, urllib.parse, urllib.request
site, ca, number, service = sys.argv[1:]
url = site + "/__control/send?" + urllib.parse.urlencode({"number": number, "service": service})
try:
    with urllib.request.urlopen(url, context=ssl.create_default_context(cafile=ca), timeout=10) as answer:
        print(answer.read().decode())
except urllib.error.HTTPError as e:
    sys.exit("send.sh: nothing sent: " + e.read().decode())
except (urllib.error.URLError, OSError) as e:
    sys.exit("send.sh: the sample site at %s does not answer (%s); is ./run.sh running?" % (site, e))
PY
