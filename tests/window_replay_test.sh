#!/usr/bin/env bash
# A session typed into the real window with --record (a game with moves and
# drops and sound on, a name entered, the table, quit) replays headless to
# the same score file, the same last screen and the same exit code; the
# recording cut after any line replays without error, and its sounds are the
# whole replay's up to the cut; a session ended by closing the window replays
# to its close; the window's own --replay shows the headless replay's screens
# while it waits for keys, with its title and its mark saying it is a replay,
# Pause pauses it and only Pause goes on, and it stays on its last screen
# until Esc. Then its controls, case by case: each picture the one the
# headless runner shows for the position the timing log gives.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

# Pictures to wait for, from the headless runner started at the same time:
# the menu, the name entry, the menu again after it, the quit question.
mkdir "$WORK/headless"
H=$WORK/headless
(cd "$H" && "$HEADLESS" --start "$START.00" --keys \
    "wait:3000 shot:menu.png s shot:menu-sound.png Enter Space wait:500 Esc x wait:1500 shot:entry.png
     A n n Enter Esc s shot:menu-after.png Esc shot:quit.png Y shot:closing.png x") ||
    die "the headless run failed"

start_x
start_game --record "$WORK/session.rec"
[ -s "$WORK/session.rec" ] || die "the recording was not started before the window"
expect_screen "$H/menu.png"
send_keys s
expect_screen "$H/menu-sound.png"
send_keys Return
sleep 0.5
# Four pieces, moved and dropped: the well cannot fill up, so Escape ends the game.
for moves in "7 7" "9 9 9" "8" "7 8 9"; do
    # shellcheck disable=SC2086
    send_keys $moves space
    sleep 0.4
done
send_keys Escape
sleep 0.3
send_keys x
expect_screen "$H/entry.png"
send_keys A n n Return
sleep 0.5
send_keys Escape
sleep 0.3
send_keys s
expect_screen "$H/menu-after.png"
send_keys Escape
expect_screen "$H/quit.png"
send_keys y
expect_screen "$H/closing.png"
cp "$WORK/window.png" "$WORK/window-last.png"
send_keys x
expect_exit 0
[ -s "$WORK/fourfall.hsc" ] || die "the window's game left no score file"

# The headless replay, in a folder of its own: the player's table stays as it is.
mkdir "$WORK/replay"
cp "$WORK/fourfall.hsc" "$WORK/replay/fourfall.hsc"
cp "$WORK/fourfall.hsc" "$WORK/player.hsc"
# Every key enters the queue at its recorded time exactly: the window stamped
# each with the end of the service call that took it in.
(cd "$WORK/replay" && "$HEADLESS" --replay ../session.rec --table-out table.hsc \
    --shot last.png --sound-log sound.txt --check-times 2>err.txt)
code=$?
[ "$code" = 0 ] || die "the replay ended with $code, the window with 0"
[ ! -s "$WORK/replay/err.txt" ] || die "$(cat "$WORK/replay/err.txt")"
cmp -s "$WORK/replay/table.hsc" "$WORK/fourfall.hsc" || die "the replay's score file differs from the window's"
cmp -s "$WORK/replay/fourfall.hsc" "$WORK/player.hsc" || die "the replay changed the score file where it ran"
compare -metric AE "$WORK/replay/last.png" "$WORK/window-last.png" null: 2>/dev/null ||
    die "the replay's last screen differs from the window's"
grep -q ' off$' "$WORK/replay/sound.txt" || die "the replay made no sound"

# Cut after every line: no error, and the sounds up to the cut are the whole replay's.
lines=$(wc -l <"$WORK/session.rec")
for ((n = 4; n < lines; n++)); do
    head -n "$n" "$WORK/session.rec" >"$WORK/cut.rec"
    "$HEADLESS" --replay "$WORK/cut.rec" --sound-log "$WORK/cut-sound.txt" 2>"$WORK/cut-err.txt"
    code=$?
    case $code in 0 | 124 | 125) ;; *) die "cut after line $n: exit $code: $(cat "$WORK/cut-err.txt")" ;; esac
    # The last key's time, in whole milliseconds as the sound log counts.
    last=$(tail -n 1 "$WORK/cut.rec" | awk '$1 == "key" { split($2, t, "."); print t[1] * 1000 + int(substr(t[2], 1, 3)) }')
    [ -n "$last" ] || continue
    awk -v t="$last" '$1 < t' "$WORK/cut-sound.txt" >"$WORK/a.txt"
    awk -v t="$last" '$1 < t' "$WORK/replay/sound.txt" >"$WORK/b.txt"
    cmp -s "$WORK/a.txt" "$WORK/b.txt" || die "cut after line $n: the sounds before the cut differ"
done

# A window closed from outside (SIGTERM comes to the game as its close
# button does): the recording ends with the close, and so does its replay.
start_game --record "$WORK/closed.rec"
expect_screen "$H/menu.png"
send_keys s
expect_screen "$H/menu-sound.png"
kill -TERM "$GAMEPID"
expect_exit 0
tail -n 1 "$WORK/closed.rec" | grep -q '^close [0-9]*\.[0-9]\{6\}$' || die "the recording does not end with the close"
"$HEADLESS" --replay "$WORK/closed.rec" --shot "$WORK/closed.png"
code=$?
[ "$code" = 0 ] || die "the replay of the closed window ended with $code"
cmp -s "$WORK/closed.png" "$H/menu-sound.png" || die "the replay of the closed window ends on another screen"

# The window plays a recording back at its pace. It is compared with the
# headless replay of the same recording while it waits for a key; four such
# waits are made longer (each key from there on comes that much later), long
# enough to look at: the name entry (6 s), the table, the quit question and
# the closing screen (4 s each).
line_of() { grep -n "$1" "$WORK/session.rec" | cut -d: -f1 | head -n 1; }
name_line=$(line_of '^key [0-9.]* A$')
table_line=$((name_line + 4))
quit_line=$(line_of '^key [0-9.]* y$')
gaps="$name_line $table_line $quit_line $((quit_line + 1))"
awk -v gaps="$gaps" '
    BEGIN { n = split(gaps, g, " "); for (i = 1; i <= n; i++) at[g[i]] = 1 }
    at[NR] { shift += NR == g[1] ? 6000000 : 4000000 }
    $1 == "key" || $1 == "close" {
        split($2, t, "."); us = t[1] * 1000000 + t[2] + shift
        printf "%s %d.%06d%s\n", $1, int(us / 1000000), us % 1000000, (NF > 2 ? " " $3 : ""); next
    }
    { print }' "$WORK/session.rec" >"$WORK/slow.rec"
shots=()
for n in $gaps; do
    head -n "$((n - 1))" "$WORK/slow.rec" >"$WORK/cut.rec"
    "$HEADLESS" --replay "$WORK/cut.rec" --shot "$WORK/wait-$n.png"
    shots+=("$WORK/wait-$n.png")
done
cmp -s "$WORK/wait-$name_line.png" "$H/entry.png" || die "the slow replay does not wait at the name entry"
rm -f "$WORK/fourfall.hsc"
start_game --replay "$WORK/slow.rec"
# The replay's mark: "REPLAY" in the bottom right corner, over the picture.
xprop -id "$WID" _NET_WM_NAME | grep -q '= "Fourfall - replay"$' ||
    die "the replay's title: $(xprop -id "$WID" _NET_WM_NAME)"
expect_replay_screen "${shots[0]}"
# Pause stops the replay: 7 s later it still waits at the name entry, past
# the 6 s its wait lasts. A key that is no control (x) leaves it paused,
# and a click: only Pause goes on.
send_keys Pause
sleep 7
send_keys x
xdotool click 1
sleep 0.5
expect_replay_screen "${shots[0]}"
send_keys Pause
# The player's keys are left out: a game key at the table would end it.
expect_replay_screen "${shots[1]}"
send_keys s
for shot in "${shots[@]:1}"; do expect_replay_screen "$shot"; done
# The program's own end: the replay stays on its last screen until Esc.
sleep 1
game_ended && die "the replay closed at its end"
expect_replay_screen "${shots[-1]}"
send_keys Escape
expect_exit 0
[ ! -e "$WORK/fourfall.hsc" ] || die "the window's replay wrote a score file where it ran"

# The controls, on a game of a minute: a key every 1.5 s, no drops, so that
# gravity changes the picture every step. The timing log has a line
# "replay POSITION LENGTH KNOWN NUM/DEN paused|playing [ended]" for each
# change; each case waits for its line and compares the window, outside the
# replay's box, with the headless runner's picture at that position.
awk 'BEGIN {
        print "fourfall recording 1"; print "start 2000-01-01 12:00:00.000000"; print "table none"
        print "key 2.000000 Enter"; split("7 7 9 8 9 9 7 8", k, " ")
        for (i = 0; i < 38; i++) printf "key %d.%06d %s\n", 3 + int(i * 1.5), (i % 2) * 500000, k[i % 8 + 1]
    }' >"$WORK/game.rec"
"$HEADLESS" --replay "$WORK/game.rec" --shot "$WORK/game-end.png"
last_line() { grep '^replay ' "$WORK/timing.log" 2>/dev/null | tail -n 1; }
log_says() { last_line | grep -Eq "$1"; }
shot_at() {  # the headless picture at $1 ms
    [ -e "$WORK/at-$1.png" ] || "$HEADLESS" --replay "$WORK/game.rec" --max-ms "$1" --shot "$WORK/at-$1.png"
    echo "$WORK/at-$1.png"
}
export FOURFALL_TIMING_LOG="$WORK/timing.log"
start_game --replay "$WORK/game.rec"
wait_for log_says ' playing$' || die "the replay's status is not in the timing log"
end=
# keys | the status line it leads to (a regular expression; a position in
# it is where the picture is compared) | what else holds there
while IFS='|' read -r keys want also; do
    # shellcheck disable=SC2086
    send_keys $keys
    wait_for log_says "$want" || die "after $keys: the log says '$(last_line)', not '$want'"
    sleep 0.3  # paused, no second line comes: the status stands
    log_says "$want" || die "after $keys: the status went on to '$(last_line)'"
    read -r _ pos _ <<<"$(last_line)"
    if [ "$also" = playing ]; then
        continue  # on it goes: the next case pauses it where the picture is compared
    elif [ "$also" = end ]; then
        end=$pos
        expect_replay_screen "$WORK/game-end.png"
    else
        expect_replay_screen "$(shot_at "$pos")"
    fi
    case $also in
    next) # the next change: the picture before it is still the one at 30 s
        cmp -s "$(shot_at $((pos - 1)))" "$(shot_at 30000)" || die "the step passed a change before $pos"
        cmp -s "$(shot_at "$pos")" "$(shot_at 30000)" && die "the step to $pos changed nothing" ;;
    back) [ "$pos" = $((end - 10000)) ] || die "Left from the end $end went to $pos" ;;
    esac
done <<'CASES'
space|^replay [0-9]+ [0-9]+ 0 1/1 paused$|
Home|^replay 0 [0-9]+ 0 1/1 paused$|
Right|^replay 10000 [0-9]+ 0 1/1 paused$|
Right|^replay 20000 [0-9]+ 0 1/1 paused$|
Right|^replay 30000 [0-9]+ 0 1/1 paused$|
period|^replay 3[0-9]{4} [0-9]+ 0 1/1 paused$|next
plus|^replay 3[0-9]{4} [0-9]+ 0 2/1 paused$|
space|^replay [0-9]+ [0-9]+ 0 2/1 playing$|playing
space|^replay [0-9]+ [0-9]+ 0 2/1 paused$|
minus minus minus|^replay [0-9]+ [0-9]+ 0 1/4 paused$|
KP_Add KP_Add|^replay [0-9]+ [0-9]+ 0 1/1 paused$|
Left|^replay [0-9]+ [0-9]+ 0 1/1 paused$|
End|^replay [0-9]+ [0-9]+ 1 1/1 paused ended$|end
Right period space|^replay [0-9]+ [0-9]+ 1 1/1 paused ended$|end
Left|^replay [0-9]+ [0-9]+ 1 1/1 paused$|back
CASES
send_keys Escape
expect_exit 0
[ -z "$(ls "$WORK" | grep fourfall.hsc)" ] || die "the replay's seeks wrote a score file where it ran"
echo "window replay test passed"
