#!/usr/bin/env bash
# The page's figures in headless Chromium: builds the site of this tree with
# ./fourfall.sh web, then runs bench/web_bench.py on it (see there for what
# is measured and how). Arguments go to web_bench.py (--span S, --loads N, --pairs N,
# --keys N, --size WxH, --only PARTS, --verbose); SITE=DIR measures that
# site as it is instead.
# Usage: bench/web_bench.sh [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${SITE:-}
if [ -z "$site" ]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
    if ! "$here/../fourfall.sh" web >"$log" 2>&1; then
        cat "$log" >&2
        echo "web_bench.sh: the site did not build" >&2
        exit 1
    fi
    site=$here/../.build/web/site
fi
# Debian's python3, which has python3-selenium.
/usr/bin/python3 -B "$here/web_bench.py" --site "$site" "$@"
