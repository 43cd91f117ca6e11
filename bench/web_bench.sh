#!/usr/bin/env bash
# The page's figures in headless Chromium: builds the site of this tree with
# ./fourfall.sh web, then runs bench/web_bench.py on it (see there for what
# is measured and how). Arguments go to web_bench.py (--span S, --loads N,
# --keys N, --size WxH, --verbose); SITE=DIR measures that site instead,
# unbuilt.
# Usage: bench/web_bench.sh [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${SITE:-}
if [ -z "$site" ]; then
    "$here/../fourfall.sh" web >/dev/null
    site=$here/../.build/web/site
fi
# Debian's python3, which has python3-selenium.
exec /usr/bin/python3 -B "$here/web_bench.py" --site "$site" "$@"
