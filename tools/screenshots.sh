#!/usr/bin/env bash
# Makes the README's screenshots with fourfall-headless: the menu, a game with
# landed pieces and the next piece shown, and the high-score table with the
# new entry marked. Four earlier games fill the table first.
#
# Usage: tools/screenshots.sh FOURFALL_HEADLESS [OUTPUT_DIR]  (default docs/screenshots)
set -euo pipefail

headless=$(realpath "${1:?usage: tools/screenshots.sh FOURFALL_HEADLESS [OUTPUT_DIR]}")
out=$(realpath "${2:-$(dirname "$0")/../docs/screenshots}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Runs one session in $work with the scores kept in $work/scores.
run() {
    (cd "$work" && "$headless" --data-dir scores --start "2026-12-22 20:00:00.00" --keys "$1")
}

# A game of the pieces in $1 (keys for each piece, "|" between them), then the
# final score, a key and the name $2.
game() {
    local keys="Enter wait:500 1" piece
    IFS='|' read -r -a pieces <<<"$1"
    for piece in "${pieces[@]}"; do keys+=" $piece Space wait:400"; done
    echo "$keys wait:1500 $3 Esc x wait:1500 $2 Enter $4 Esc Esc Y x"
}

run "wait:3000 shot:menu.png Esc Y x"
run "$(game '7 7 7|9 9 9' 'E v e' '' '')"
run "$(game '7 7 7 7|9 9 9|8' 'B o b' '' '')"
run "$(game '7 7 7 7|9 9 9 9|8|7 7 8|9 9 8 8|7|9|8 8|7 7 7|9 9|8' 'Z o e' '' '')"
run "$(game '7 7|9 9 9 9|8 8|7 7 7 8' 'D a n' '' '')"
run "$(game '7 7 7 7|9 9 9 9|8|7 7 8|9 9 8 8|7|9' 'A n n' 'shot:game.png' 'shot:scores.png')"
for shot in menu game scores; do cp "$work/$shot.png" "$out/$shot.png"; done
echo "screenshots: $out/menu.png $out/game.png $out/scores.png"
