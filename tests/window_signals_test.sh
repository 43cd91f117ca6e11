#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT close the window as its close button does:
# - fourfall --replay ends with exit code 0 and its private folder under
#   TMPDIR goes, whenever the signal comes (before the window is up, at the
#   menu, in a game), and nothing is written where it ran;
# - fourfall --record ends its recording with the close, and the recording
#   holds every key the window took: its headless replay ends on the window's
#   last screen, and in a game each key is in the file once the window has
#   taken it. A window whose X server goes away keeps every key too.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

head_lines="fourfall recording 1
start 2001-02-03 04:05:06.070000
table none"
# The menu, waiting for a key that never comes; a keyless game from 3 s on.
printf '%s\n' "$head_lines" >"$WORK/menu.rec"
printf '%s\nkey 3.000000 Enter\n' "$head_lines" >"$WORK/game.rec"
mkdir "$WORK/headless"
H=$WORK/headless
(cd "$H" && "$HEADLESS" --replay ../menu.rec --shot replay-menu.png)
[ $? = 125 ] || die "the headless replay of the menu did not wait for a key"
(cd "$H" && "$HEADLESS" --start "$START.00" --keys "wait:3000 shot:menu.png s shot:menu-sound.png")
[ $? = 125 ] || die "the headless run did not wait for a key"

# Only what the test put there: the replays write nothing where they run.
listing() {
    find "$WORK" -mindepth 1 -maxdepth 1 ! -name stdout ! -name stderr ! -name window.png ! -name tmp \
        ! -name config ! -name "*-masked.png" | sort
}

replay_folder_made() { [ -n "$(ls -A "$WORK/tmp")" ]; }

# Starts the game as start_game does, without waiting for its window.
start_game_early() {
    (cd "$WORK" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0" \
        TZ=UTC FAKETIME="$START" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$FAKETIME_LIB" \
        exec env --default-signal=INT,QUIT,TERM,HUP "$GAME" "$@" >"$WORK/stdout" 2>"$WORK/stderr") &
    GAMEPID=$!
}

start_x
before=$(listing)
for sig in TERM HUP INT; do
    for moment in early menu game; do
        rm -rf "$WORK/tmp"
        mkdir "$WORK/tmp"
        export TMPDIR=$WORK/tmp
        case $moment in
            early)
                # As soon as the folder is there: the window may not be open yet.
                start_game_early --replay menu.rec
                wait_for replay_folder_made || die "$sig $moment: no replay folder"
                ;;
            menu)
                start_game --replay menu.rec
                expect_replay_screen "$H/replay-menu.png"
                ;;
            game)
                start_game --replay game.rec
                expect_replay_screen "$H/replay-menu.png"
                sleep 4  # the game runs by itself from 3 s on
                timeout 10 import -window "$WID" "png:$WORK/window.png" 2>/dev/null
                [ "$(compare -metric AE "$WORK/window.png" "$H/replay-menu.png" null: 2>&1)" != 0 ] ||
                    die "$sig $moment: the replay shows the menu, not a game"
                ;;
        esac
        unset TMPDIR
        replay_folder_made || die "$sig $moment: no replay folder while the replay runs"
        kill -"$sig" "$GAMEPID"
        expect_exit 0
        [ -z "$(ls -A "$WORK/tmp")" ] || die "$sig $moment: the replay folder stays: $(ls -A "$WORK/tmp")"
        [ "$(listing)" = "$before" ] || die "$sig $moment: the replay wrote $(listing)"
    done
done

# The recording keeps every key the window took (each one shown before the
# next is sent), and ends with the close.
for end in TERM HUP INT server; do
    rec=$WORK/record-$end.rec
    if [ "$end" = server ]; then
        # A server of its own, to take away.
        kill "$XPID"
        wait "$XPID" 2>/dev/null
        start_x
    fi
    start_game --record "$rec"
    expect_screen "$H/menu.png"
    for want in menu-sound menu menu-sound; do
        send_keys s
        expect_screen "$H/$want.png"
    done
    if [ "$end" = server ]; then
        # The connection lost, Xlib ends the program with exit code 1.
        kill "$XPID"
        wait "$XPID" 2>/dev/null
        XPID=
        expect_exit 1
    else
        kill -"$end" "$GAMEPID"
        expect_exit 0
    fi
    [ "$(grep -c '^key [0-9]*\.[0-9]\{6\} s$' "$rec")" = 3 ] ||
        die "$end: the recording does not hold the three keys: $(grep '^key' "$rec")"
    [ "$(grep -c '^key' "$rec")" = 3 ] || die "$end: the recording holds other keys"
    if [ "$end" = server ]; then
        want_code=125  # used up while the program waits for a key
        ! grep -q '^close' "$rec" || die "$end: a close was recorded"
    else
        want_code=0
        tail -n 1 "$rec" | grep -q '^close [0-9]*\.[0-9]\{6\}$' || die "$end: the recording does not end with the close"
    fi
    "$HEADLESS" --replay "$rec" --shot "$WORK/record-$end.png" 2>"$WORK/replay-err.txt"
    code=$?
    [ "$code" = "$want_code" ] || die "$end: the replay ended with $code: $(cat "$WORK/replay-err.txt")"
    cmp -s "$WORK/record-$end.png" "$H/menu-sound.png" || die "$end: the replay ends on another screen"
done
# In a game, where the window sleeps through idle passes and holds input
# for its time: each key is in the file as soon as the window takes it, and
# the signal's close comes after them.
key_lines() { grep -c '^key' "$1"; }
keys_recorded() { [ "$(key_lines "$1")" -ge "$2" ]; }
start_x  # the last one was taken away
for sig in TERM HUP INT; do
    rec=$WORK/game-$sig.rec
    start_game --record "$rec"
    expect_screen "$H/menu.png"
    n=0
    for key in Return 7 9 9 8 7; do
        send_keys "$key"
        n=$((n + 1))
        wait_for keys_recorded "$rec" "$n" || die "$sig: key $n is not in the recording"
    done
    sleep 0.3
    kill -"$sig" "$GAMEPID"
    expect_exit 0
    [ "$(key_lines "$rec")" = "$n" ] || die "$sig: $(key_lines "$rec") keys recorded, $n sent"
    tail -n 1 "$rec" | grep -q '^close [0-9]*\.[0-9]\{6\}$' || die "$sig: the recording does not end with the close"
    "$HEADLESS" --replay "$rec" --check-times 2>"$WORK/replay-err.txt"
    code=$?
    [ "$code" = 0 ] || die "$sig: the replay of the game ended with $code: $(cat "$WORK/replay-err.txt")"
    [ ! -s "$WORK/replay-err.txt" ] || die "$sig: $(cat "$WORK/replay-err.txt")"
done
echo "window signals test passed"
