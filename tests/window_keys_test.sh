#!/usr/bin/env bash
# The cursor keys and the keypad in a real window, each session recorded and
# its recording replayed headless to the window's score table.
# - Without --arrow-keys the cursor keys keep their PC meaning: no command in
#   the menu or a game, H K M P in the name entry. A keypad key with Num Lock
#   off types its cursor key as ever, and the window shows "Num Lock is off"
#   at the top for a while, over the program's picture, never in it.
# - With --arrow-keys the cursor keys type 7 9 4 8 and the keypad its digits
#   whatever Num Lock says, in the menu, in a game and in the name entry.
# Xvfb starts with Num Lock off. The keypad is typed by the keys' own names
# (KP_Up is keypad 8), so that Num Lock alone decides what they give.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

# The keystrokes of a recording, as words.
keys_of() { awk '$1 == "key" { printf "%s%s", sep, $3; sep = " " }' "$1"; }

H=$WORK/headless
mkdir "$H"
# The menu at levels 8, 5, 7 and 1 or 4, and the name entry after a game at
# level 1 and after one at level 4.
for level in 1 4; do
    mkdir "$H/$level"
    (cd "$H/$level" && "$HEADLESS" --start "$START.00" --keys \
        "wait:3000 shot:../menu.png 8 shot:../menu8.png 5 shot:../menu5.png 7 shot:../menu7.png
         $level shot:../menu$level.png Enter Space wait:500 Esc x wait:1500
         shot:../entry-$level.png A Enter Esc Esc Y x") || die "the headless run failed"
done

# A game from the menu, ended after a piece, and a name typed with the cursor keys;
# then the table, the menu and the way out.
play_and_enter_name() {
    local level=$1
    send_keys Return
    sleep 0.5
    send_keys Left Right Down Up
    sleep 0.3
    send_keys space  # a piece dropped: points, so the score enters the table
    sleep 0.5
    send_keys Escape
    sleep 0.3
    send_keys x
    expect_screen "$H/entry-$level.png"
    send_keys Up Left Right Down Return
    sleep 0.5
    send_keys Escape
    sleep 0.3
    send_keys Escape
    sleep 0.3
    send_keys y
    sleep 0.3
    send_keys x
    expect_exit 0
}

# The recording's headless replay keeps the window's score table, and the
# name in it.
replays_to_the_table() {
    local rec=$1 table=$2 name=$3
    grep -q "$name" "$table" || die "$rec: the name $name is not in the table"
    "$HEADLESS" --replay "$rec" --table-out "$WORK/replayed.hsc" 2>"$WORK/replay-err.txt" ||
        die "$rec: the replay failed: $(cat "$WORK/replay-err.txt")"
    cmp -s "$WORK/replayed.hsc" "$table" || die "$rec: the replay's table differs from the window's"
}

note_box="192 4 447 35"
start_x

# Without --arrow-keys.
start_game --record "$WORK/plain.rec" --data-dir "$WORK/plain"
expect_screen "$H/menu.png"
send_keys KP_Up  # keypad 8: Up, which the menu does not take
# shellcheck disable=SC2086
expect_marked_screen "$H/menu.png" $note_box
white=$(convert "$WORK/window.png" -crop 240x16+200+12 -depth 8 txt:- | grep -c '#FFFFFF')
[ "$white" -gt 200 ] || die "the note at the top has $white white pixels"
expect_screen "$H/menu.png"  # the note goes
send_keys Up Left Right Down
sleep 0.5
expect_screen "$H/menu.png"
play_and_enter_name 1
want="Up Up Left Right Down Enter Left Right Down Up Space Esc x Up Left Right Down Enter Esc Esc y x"
[ "$(keys_of "$WORK/plain.rec")" = "$want" ] ||
    die "without --arrow-keys the keys were: $(keys_of "$WORK/plain.rec")"
replays_to_the_table "$WORK/plain.rec" "$WORK/plain/fourfall.hsc" HKMP
# The program's picture never held the note: the replay up to the keypad key
# shows the menu as it was.
head -n "$(grep -n '^key ' "$WORK/plain.rec" | head -n 1 | cut -d: -f1)" "$WORK/plain.rec" >"$WORK/cut.rec"
"$HEADLESS" --replay "$WORK/cut.rec" --shot "$WORK/cut.png" 2>/dev/null
cmp -s "$WORK/cut.png" "$H/menu.png" || die "the replay up to the keypad key shows another screen"

# With --arrow-keys: Up chooses level 8; the keypad's 5 with Num Lock off
# and its 7 with Num Lock on type their digits, and no note shows; Down
# chooses level 4.
start_game --record "$WORK/arrows.rec" --data-dir "$WORK/arrows" --arrow-keys
expect_screen "$H/menu.png"
send_keys Up
expect_screen "$H/menu8.png"
send_keys KP_Begin
expect_screen "$H/menu5.png"
sleep 0.5
expect_screen "$H/menu5.png"
send_keys Num_Lock
sleep 0.2
send_keys KP_Home
expect_screen "$H/menu7.png"
send_keys Num_Lock
sleep 0.2
send_keys Down
expect_screen "$H/menu4.png"
play_and_enter_name 4
want="8 5 7 4 Enter 7 9 4 8 Space Esc x 8 7 9 4 Enter Esc Esc y x"
[ "$(keys_of "$WORK/arrows.rec")" = "$want" ] ||
    die "with --arrow-keys the keys were: $(keys_of "$WORK/arrows.rec")"
replays_to_the_table "$WORK/arrows.rec" "$WORK/arrows/fourfall.hsc" 8794
echo "window keys test passed"
