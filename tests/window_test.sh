#!/usr/bin/env bash
# The program in a real window: its first screen and its closing screen match
# the headless runner's pictures pixel for pixel, a key ends the program with
# exit code 0, and without a display the program writes one line and exits 1.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 "$GAME" 2>/dev/null)
code=$?
[ "$code" = 1 ] || die "without a display: exit code $code, expected 1"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || die "without a display: expected one line, got: $out"
case "$out" in Startup:\ *) ;; *) die "without a display: unexpected line: $out" ;; esac

(cd "$WORK" && "$HEADLESS" --start "$START.00" --keys "wait:3000 shot:first.png Esc y shot:closing.png x") ||
    die "the headless run failed"

start_x
start_game
expect_screen "$WORK/first.png"
send_keys Escape y
expect_screen "$WORK/closing.png"
send_keys x
expect_exit 0
echo "window test passed"
