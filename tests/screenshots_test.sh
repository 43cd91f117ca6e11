#!/usr/bin/env bash
# The README's screenshots are what tools/screenshots.sh makes now. After a
# change to a screen, run: tools/screenshots.sh <build>/fourfall-headless
#
# Usage: screenshots_test.sh FOURFALL_HEADLESS SOURCE_DIR
set -euo pipefail
headless=${1:?usage: screenshots_test.sh FOURFALL_HEADLESS SOURCE_DIR}
src=${2:?usage: screenshots_test.sh FOURFALL_HEADLESS SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$src/tools/screenshots.sh" "$headless" "$work" >/dev/null
for shot in menu game scores; do
    diff=$(compare -metric AE "$work/$shot.png" "$src/docs/screenshots/$shot.png" null: 2>&1) || true
    if [ "$diff" != 0 ]; then
        echo "FAIL: docs/screenshots/$shot.png differs from the program's screen in $diff pixels;" \
            "run tools/screenshots.sh $headless" >&2
        exit 1
    fi
done
echo "screenshots_test: docs/screenshots match the program"
