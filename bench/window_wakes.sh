#!/usr/bin/env bash
# How often the window wakes and draws in a game, how soon a key is shown and
# how evenly gravity steps, under a private Xvfb (1024 x 768, the window at
# 640 x 480), sound off, at level 1 and level 9:
# - keyless games until SECONDS (20 unless given) of game at each level, a
#   new game started when one ends: pictures as the X server takes them (its
#   DAMAGE extension on the game's window), wake-ups (voluntary + involuntary
#   context switches of all the game's threads) and CPU (the threads' run
#   time in ns, /proc/PID/task/*/schedstat) from each game's first picture to
#   its last; and the wall time between successive gravity pictures of one
#   piece (the window's timing log; a landing, seen by the band the server
#   took, ends a run);
# - KEYS (200 unless given) keys "1" at each level (it toggles the next
#   piece's preview, so its picture always changes), sent with xdotool at
#   random moments and, every other key, 0 to 4 ms before the next gravity
#   picture; a key's picture is the first after it that changed the
#   preview's rows and left the preview lit or dark as the key made it (the
#   first picture after a key can be a gravity step drawn before the key was
#   taken); the time from the key to it comes from the timing log.
# One game per process: a game ends when no picture came for 2.5 s, or when
# a key found the final score box; the process is then ended.
# Usage: bench/window_wakes.sh FOURFALL [SECONDS [KEYS]]
# VERBOSE=1 keeps the raw logs in a new folder and lists each game; KEEP=DIR
# keeps them in DIR (empty or new). Needs python3-xlib besides the window
# tests' packages.
set -u
SOURCE=$(realpath "$1")
SPAN=${2:-20}
KEYS=${3:-200}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/window_lib.sh"
PY=/usr/bin/python3  # Debian's, which has python3-xlib
"$PY" -c 'import Xlib.ext.damage' 2>/dev/null || die "python3-xlib is missing (install python3-xlib)"
WAKES=("$PY" "$HERE/window_wakes.py")
# A copy, so that a rebuild during the run does not change the game measured.
mkdir "$WORK/bin" && cp -p "$SOURCE" "$WORK/bin/fourfall" || die "cannot copy $SOURCE"
GAME=$WORK/bin/fourfall
# Sound is off; an audio driver that needs no sound card all the same.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"

RAW=$WORK/raw
if [ -n "${KEEP:-}" ]; then
    RAW=$KEEP
elif [ -n "${VERBOSE:-}" ]; then
    RAW=$(mktemp -d "${TMPDIR:-/tmp}/window_wakes.XXXXXX")
fi
mkdir -p "$RAW"
[ -z "$(ls -A "$RAW")" ] || die "$RAW is not empty"

# play MODE LEVEL N [ARGS]: game N of MODE at LEVEL in a fresh process; the
# keys shown go to $WORK/shown. (Not in a subshell: the game's pid must stay
# known to the cleanup.)
play() {
    local mode=$1 level=$2 name=$1-L$2-$3
    shift 3
    rm -f "$WORK/fourfall.hsc"
    export FOURFALL_TIMING_LOG="$RAW/$name.log"
    start_game
    unset FOURFALL_TIMING_LOG
    "${WAKES[@]}" play "$mode" --level "$level" --pid "$GAMEPID" --wid "$WID" \
        --out "$RAW/$name.seen" "$@" >"$WORK/shown" || die "window_wakes.py failed in $name"
    kill "$GAMEPID" 2>/dev/null && wait "$GAMEPID" 2>/dev/null
    GAMEPID=
}

# Seconds of game in the keyless games of a level so far.
keyless_span() {
    cat "$RAW"/keyless-L"$1"-*.seen 2>/dev/null | awk '
        $1 == "s" { first = 1 } $1 == "d" { if (first) a = $2; first = 0; b = $2 }
        $1 == "e" { sum += b - a } END { printf "%d\n", sum * 1000 }'
}

start_x
echo "Xvfb $(xdotool getdisplaygeometry); $(nproc) cores; $(uname -r)"
echo "game: $SOURCE ($(date -r "$GAME" '+%F %T'), sha256 $(sha256sum "$GAME" | cut -c1-12))"
for level in 1 9; do
    n=0
    while [ "$(keyless_span "$level")" -lt $((SPAN * 1000)) ]; do
        n=$((n + 1))
        play keyless "$level" "$n"
    done
done
for level in 1 9; do
    step=$("${WAKES[@]}" interval --level "$level" "$RAW") || die "no gravity steps at level $level"
    n=0 left=$KEYS
    while [ "$left" -gt 0 ]; do
        n=$((n + 1))
        play keys "$level" "$n" --keys "$left" --interval "$step" --seed "$level$n"
        read -r got <"$WORK/shown"
        [ "${got:-0}" -gt 0 ] || die "no key was shown in keys-L$level-$n"
        left=$((left - got))
    done
done
"${WAKES[@]}" report ${VERBOSE:+--verbose} "$RAW"
if [ "$RAW" != "$WORK/raw" ]; then echo "raw logs in $RAW"; fi
