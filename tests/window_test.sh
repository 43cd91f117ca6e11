#!/usr/bin/env bash
# The closing screen in a real window: it matches the headless runner's
# picture pixel for pixel, a key ends the program with exit code 0, and
# without a display the program writes one line and exits 1.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 "$GAME" 2>/dev/null)
code=$?
[ "$code" = 1 ] || die "without a display: exit code $code, expected 1"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || die "without a display: expected one line, got: $out"
case "$out" in Startup:\ *) ;; *) die "without a display: unexpected line: $out" ;; esac

(cd "$WORK" && "$HEADLESS" --keys "x" --shot closing.png) || die "the headless run failed"

start_x 71
start_game
expect_screen "$WORK/closing.png"
send_keys x
expect_exit 0
echo "window test passed"
