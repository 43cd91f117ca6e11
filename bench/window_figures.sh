#!/usr/bin/env bash
# Measures the window's start-up time to its first picture and its CPU share
# while it waits for a key. Usage: bench/window_figures.sh FOURFALL [KEYS...]
# KEYS (xdotool key names) are typed after the first picture, to reach the
# screen to measure; the CPU share is then taken over 10 seconds.
set -u
GAME=$(realpath "$1")
shift
. "$(dirname "$0")/../tests/window_lib.sh"
start_x

t0=$(date +%s%N)
(cd "$WORK" && exec "$GAME" >/dev/null 2>&1) &
GAMEPID=$!
WID=
until [ -n "$WID" ]; do  # xdotool's own --sync polls only twice a second
    WID=$(xdotool search --onlyvisible --pid "$GAMEPID" 2>/dev/null | head -n 1)
    kill -0 "$GAMEPID" 2>/dev/null || die "the game ended before its window appeared"
done
t1=$(date +%s%N)
# The first picture: the window's content is no longer blank (raw pixels,
# no image encoding, to poll quickly).
until [ "$(import -window "$WID" rgb:- 2>/dev/null | tr -d '\000' | head -c 1 | wc -c)" = 1 ]; do :; done
t2=$(date +%s%N)
echo "window mapped after $(( (t1 - t0) / 1000000 )) ms; first non-blank picture seen after $(( (t2 - t0) / 1000000 )) ms"
xdotool mousemove --window "$WID" 20 20
[ $# -gt 0 ] && xdotool key --delay 100 "$@"
sleep 1
ticks=$(getconf CLK_TCK)
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$GAMEPID/stat")
sleep 10
read -r u2 s2 < <(awk '{print $14, $15}' "/proc/$GAMEPID/stat")
echo "CPU over 10 s: $(( (u2 + s2 - u1 - s1) * 1000 / ticks )) ms of one core ($(awk -v t=$(( u2 + s2 - u1 - s1 )) -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz / 10 * 100 }') %)"
