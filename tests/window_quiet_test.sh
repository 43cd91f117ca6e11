#!/usr/bin/env bash
# The terminal gets the program's own lines only. With sound on and no audio
# device a whole game, to the name entry and the table, writes exactly one
# line on stderr, however many tones it plays (the sound library's own
# messages, eight lines a try, stay out). Without a display the program
# writes its one line on standard output and nothing on stderr (the Wayland
# client's line about XDG_RUNTIME_DIR stays out).
set -u
GAME=$(realpath "$1")
. "$(dirname "$0")/window_lib.sh"

# No display: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset, and
# XDG_RUNTIME_DIR unset or an empty folder.
mkdir -m 700 "$WORK/run"
for runtime in "" "$WORK/run"; do
    what="without a display, XDG_RUNTIME_DIR ${runtime:-unset}"
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        ${runtime:+XDG_RUNTIME_DIR=$runtime} ASAN_OPTIONS=detect_leaks=0 \
        timeout -k 5 "$HANG" "$GAME" >"$WORK/stdout" 2>"$WORK/stderr"
    code=$?
    [ "$code" = 1 ] || die "$what: exit code $code, expected 1"
    [ ! -s "$WORK/stderr" ] || die "$what: stderr holds: $(cat "$WORK/stderr")"
    [ "$(wc -l <"$WORK/stdout")" = 1 ] || die "$what: expected one line, got: $(cat "$WORK/stdout")"
    grep -q '^Startup: no display could be opened (' "$WORK/stdout" ||
        die "$what: unexpected line: $(cat "$WORK/stdout")"
done

start_x
# ALSA, the driver that finds no sound card, asked for a device that no
# machine has.
export SDL_AUDIODRIVER=alsa AUDIODEV=hw:CARD=FourfallNoSuchCard
start_game
send_keys s Return
sleep 0.5
# Pieces dropped where they come until the well is full: every landing is a
# sound.
for _ in $(seq 30); do
    send_keys space
    sleep 0.3
done
send_keys A n n Return
wait_for test -s "$WORK/fourfall.hsc" || die "the game did not reach the name entry"
sleep 0.5
send_keys Escape
sleep 0.5
send_keys Escape y
sleep 0.5
send_keys x
expect_exit 0
[ "$(grep -c . "$WORK/stderr")" = 1 ] ||
    die "a game without an audio device: expected one line on stderr, got $(grep -c . "$WORK/stderr"): $(head -5 "$WORK/stderr")"
grep -q '^fourfall: no sound: .*; the game goes on silent$' "$WORK/stderr" ||
    die "unexpected line: $(cat "$WORK/stderr")"

# An audio driver that cannot start at all: the same one line, once.
export SDL_AUDIODRIVER=nosuchdriver
start_game
send_keys s Return
sleep 0.5
for _ in 1 2 3; do
    send_keys space
    sleep 0.4
done
send_keys Escape
sleep 0.5
send_keys x
sleep 2
send_keys Return Escape
sleep 0.5
send_keys Escape y
sleep 0.5
send_keys x
expect_exit 0
[ "$(grep -c . "$WORK/stderr")" = 1 ] && grep -q '^fourfall: no sound: ' "$WORK/stderr" ||
    die "an audio driver that does not start: $(head -5 "$WORK/stderr")"
echo "window quiet test passed"
