#!/usr/bin/env bash
# The program in a real window: its first screen and its closing screen match
# the headless runner's pictures pixel for pixel, a key ends the program with
# exit code 0, and without a display the program writes one line and exits 1.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

# Without a display, whichever video driver SDL is left with: none asked for
# (SDL falls back to an invisible one), the X11 one that finds no server, and
# the invisible ones asked for by name. The runtime folder is an empty one, so
# that no Wayland compositor of the machine is found either. The timeout only
# guards against a hang.
mkdir -m 700 "$WORK/run"
for driver in "" x11 offscreen dummy evdev; do
    what="without a display${driver:+ and SDL_VIDEODRIVER=$driver}"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${driver:+SDL_VIDEODRIVER=$driver} \
        XDG_RUNTIME_DIR="$WORK/run" ASAN_OPTIONS=detect_leaks=0 timeout -k 5 "$HANG" "$GAME" 2>/dev/null)
    code=$?
    [ "$code" = 1 ] || die "$what: exit code $code, expected 1"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || die "$what: expected one line, got: $out"
    case "$out" in "Startup: no display could be opened ("*")") ;; *) die "$what: unexpected line: $out" ;; esac
done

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
