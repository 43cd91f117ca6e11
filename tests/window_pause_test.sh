#!/usr/bin/env bash
# Pause in a real window. The Pause key and the loss of focus stop the game:
# the window shows its picture dimmed with "Paused" and how to go on, and the
# picture stands still; a key pressed after that (with the focus back) ends
# the pause and never reaches the game, which would end on Escape. A second
# Pause ends it too, and so does a click in the window.
set -u
GAME=$(realpath "$1")
. "$(dirname "$0")/window_lib.sh"

# The colour of pixel (x, y) of a PNG as #RRGGBB.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
shot() { import -window "$WID" "png:$WORK/$1.png" 2>/dev/null; }
# The left wall of the well at (212, 100) is light grey; paused, half as bright.
wall_is() { shot wall && [ "$(pixel "$WORK/wall.png" 212 100)" = "$1" ]; }
same() { [ "$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1)" = 0 ]; }

expect_paused() {
    wait_for wall_is '#555555' || die "$1: the window does not show the paused picture"
    shot p1
    # The word: white letters on black in the middle.
    local white
    white=$(convert "$WORK/p1.png" -crop 160x40+240+220 -depth 8 txt:- | grep -c '#FFFFFF')
    [ "$white" -gt 100 ] || die "$1: no \"Paused\" in the middle of the window ($white white pixels)"
    # How to go on, in smaller letters below it.
    white=$(convert "$WORK/p1.png" -crop 320x16+160+248 -depth 8 txt:- | grep -c '#FFFFFF')
    [ "$white" -gt 300 ] || die "$1: no line below \"Paused\" ($white white pixels)"
    [ "$(pixel "$WORK/p1.png" 320 210)" = '#000000' ] || die "$1: no dark box behind the word"
    sleep 2  # at level 1 a piece falls a row every 0.8 s
    shot p2
    same p1 p2 || die "$1: the picture moved while paused"
}

# Resumes with Escape; the game must go on (Escape in the game would end it,
# and the final score would stand still on the screen).
expect_resumed_by_a_swallowed_escape() {
    send_keys Escape
    wait_for wall_is '#AAAAAA' || die "$1: the pause did not end"
    shot r1
    sleep 2
    shot r2
    same r1 r2 && die "$1: the game did not go on after the pause (Escape reached it?)"
    return 0
}

start_x
start_game
send_keys Return  # a game at level 1
wait_for wall_is '#AAAAAA' || die "the game did not start"

send_keys Pause
expect_paused "Pause key"
expect_resumed_by_a_swallowed_escape "Pause key"

# Focus: give it to the window, then to the root window, with the pointer
# outside the window (keys go to the window under the pointer otherwise).
xdotool windowfocus --sync "$WID"
xdotool mousemove 0 0
xdotool windowfocus "$(xdotool search --maxdepth 0 --name '' | head -n 1)"
expect_paused "focus lost"
send_keys x  # goes to the root window
xdotool windowfocus --sync "$WID"
xdotool mousemove --window "$WID" 20 20
sleep 0.5
wall_is '#555555' || die "focus back: the pause ended without a key"
expect_resumed_by_a_swallowed_escape "focus back"

# The game goes on, picture after picture, once the pause has ended.
expect_going_on() {
    wait_for wall_is '#AAAAAA' || die "$1 did not end the pause"
    shot r1
    sleep 2
    shot r2
    same r1 r2 && die "the game did not go on after $1"
    return 0
}
send_keys Pause
expect_paused "Pause key, twice"
send_keys Pause
expect_going_on "a second Pause"
send_keys Pause
expect_paused "Pause key, then a click"
xdotool click 1
expect_going_on "a click"
# Outside a pause a click does nothing.
xdotool click 1
sleep 0.5
wall_is '#AAAAAA' || die "a click outside a pause paused the game"

send_keys Escape  # now the game ends
sleep 0.5
shot over1
sleep 1
shot over2
same over1 over2 || die "the game went on after Escape"
echo "window pause test passed"
