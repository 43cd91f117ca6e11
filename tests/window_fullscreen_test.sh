#!/usr/bin/env bash
# F11 toggles fullscreen as Alt+Enter does, and never reaches the program.
# A window asks for fullscreen and back with a _NET_WM_STATE message to the
# root window, which xev sees. With no window manager to act on it the X
# window keeps its size, but the window lays the picture out for the whole
# screen all the same: it shows the top left 640 x 480 of the picture scaled
# to 1024 x 768.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"
command -v xev >/dev/null || die "xev is missing (install x11-utils)"

(cd "$WORK" && "$HEADLESS" --start "$START.00" --keys "wait:3000 shot:first.png Esc y x") ||
    die "the headless run failed"

requests() { grep -c 'message_type .* (_NET_WM_STATE)' "$WORK/xev.log"; }
more_requests_than() { [ "$(requests)" -gt "$1" ]; }
# Each key asks the window manager once more.
expect_request() {
    local before
    before=$(requests)
    send_keys "$1"
    wait_for more_requests_than "$before" || die "$1 asked for no change of fullscreen"
}
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
# At a scale of 1.6 window pixel ceil(1.6 p) lies wholly in picture pixel p.
laid_out_for_the_screen() {
    local x y
    import -window "$WID" "png:$WORK/window.png" 2>/dev/null
    for y in 0 7 8 20 31 100 161 240 299; do
        for x in 0 9 10 64 99 160 319 333 399; do
            [ "$(pixel "$WORK/window.png" $(((x * 8 + 4) / 5)) $(((y * 8 + 4) / 5)))" = \
                "$(pixel "$WORK/first.png" "$x" "$y")" ] || return 1
        done
    done
}

start_x
xev -root -event substructure >"$WORK/xev.log" 2>&1 &
start_game --record "$WORK/session.rec"
expect_screen "$WORK/first.png"
expect_request F11
wait_for laid_out_for_the_screen || die "after F11 the picture is not laid out for the screen"
expect_request F11
expect_request alt+Return
expect_request alt+Return
send_keys Escape y x
expect_exit 0
keys=$(awk '$1 == "key" { printf "%s ", $3 }' "$WORK/session.rec")
[ "$keys" = "Esc y x " ] || die "the program got the keys $keys"
echo "window fullscreen test passed"
