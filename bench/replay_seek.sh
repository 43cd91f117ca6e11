#!/usr/bin/env bash
# How soon the window's replay shows the picture of a seek, and whether x16
# keeps up with the wall clock, under a private Xvfb. The replay (RECORDING,
# for instance an hour of human-paced play) is paused, then each seek key is
# sent in turn: End, Home, Right, Left and repeats of both, and random
# absolute positions reached by Home then Right (each a seek of its own).
# For each control the time from the window taking it (the timing log's
# "control" line) to the first picture shown after its free run ended
# ("free-end", then "present"), in ms: the median and the worst. Then it
# plays from the start at x16 for PLAY seconds (10 unless given) and says how
# far the virtual clock went against 16 x the wall clock.
# Usage: bench/replay_seek.sh FOURFALL RECORDING [SEEKS [PLAY]]
set -u
SOURCE=$(realpath "$1")
RECORDING=$(realpath "$2")
SEEKS=${3:-20}
PLAY=${4:-10}
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../tests/window_lib.sh"
mkdir "$WORK/bin" && cp -p "$SOURCE" "$WORK/bin/fourfall" || die "cannot copy $SOURCE"
GAME=$WORK/bin/fourfall
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
export FOURFALL_TIMING_LOG="$WORK/timing.log"
cp "$RECORDING" "$WORK/replay.rec"
last_line() { grep '^replay ' "$WORK/timing.log" 2>/dev/null | tail -n 1; }
controls() { grep -c '^control ' "$WORK/timing.log" 2>/dev/null; }
presents_after_free() {  # a picture after the last free run's end, after the last control
    awk '$1 == "control" { c = NR; f = 0 } $1 == "free-end" && c { f = NR }
         $1 == "present" && f { p = 1 } END { exit !p }' "$WORK/timing.log"
}
# Sends one key and waits until its seek's picture is shown.
seek() {
    local before
    before=$(controls)
    xdotool key "$1"
    until [ "$(controls)" -gt "$before" ] && presents_after_free; do sleep 0.02; done
    sleep 0.1
}
start_x
start_game --replay "$WORK/replay.rec"
sleep 1
xdotool key space
sleep 0.5
seek End
for ((i = 0; i < SEEKS; i++)); do
    case $((i % 4)) in
    0) seek Home ;;
    1) seek Right ;;
    2) seek End ;;
    3) seek Left ;;
    esac
done
# The figures: each control's time to its picture.
awk '$1 == "control" { c = $2; f = 0 } $1 == "free-end" && c { f = 1 }
     $1 == "present" && f && c { print ($2 - c) / 1000; c = 0; f = 0 }' "$WORK/timing.log" |
    sort -n >"$WORK/ms.txt"
n=$(wc -l <"$WORK/ms.txt")
[ "$n" -gt 0 ] || die "no seek was measured"
echo "seeks: $n, median $(sed -n "$(((n + 1) / 2))p" "$WORK/ms.txt") ms, worst $(tail -n 1 "$WORK/ms.txt") ms"
echo "length: $(last_line | awk '{ print $3 }') ms"
# x16 from the start: the position against the wall clock.
xdotool key Home
sleep 0.5
for _ in 1 2 3 4; do xdotool key plus; done
t0=$(date +%s%N)
p0=$(last_line | awk '{ print $2 }')
xdotool key space
sleep "$PLAY"
xdotool key space
t1=$(date +%s%N)
sleep 0.5
p1=$(last_line | awk '{ print $2 }')
wall=$(((t1 - t0) / 1000000))
echo "x16 for $wall ms of wall time: $((p1 - p0)) ms of replay ($(awk -v a=$((p1 - p0)) -v b=$wall 'BEGIN { printf "%.2f", a / b }') x)"
xdotool key Escape
expect_exit 0
