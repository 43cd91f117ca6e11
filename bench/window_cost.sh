#!/usr/bin/env bash
# What the window costs while nothing happens, under a private Xvfb
# (1024 x 768, the window at 640 x 480): CPU (utime + stime of the process)
# and wake-ups (voluntary and involuntary context switches of all its
# threads, from /proc/PID/task/*/status) over SECONDS (20 unless given) in
# each case (one with SDL's ALSA driver and no sound card, after a tone);
# the threads that woke; then the latency of keys and tones from
# the window's timing log (FOURFALL_TIMING_LOG).
# With PACE (build/bench/fourfall_window_pace) it also plays a whole keyless
# game at level 9 and one at level 1 and prints their wall / virtual ratio.
# Usage: bench/window_cost.sh FOURFALL [SECONDS [PACE]]
set -u
GAME=$(realpath "$1")
SPAN=${2:-20}
PACE=${3:+$(realpath "$3")}
. "$(dirname "$0")/../tests/window_lib.sh"
# An audio driver that exists everywhere and behaves like a sound card: it
# writes the stream to a file in real time, one buffer after another.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
TICKS=$(getconf CLK_TCK)

# CPU ticks of the whole process.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$GAMEPID/stat"; }
# Context switches of all its threads, and a line per thread.
switches() {
    local t sum=0 n
    for t in /proc/"$GAMEPID"/task/*; do
        n=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null) || continue
        sum=$((sum + n))
    done
    echo "$sum"
}
threads() {
    local t
    for t in /proc/"$GAMEPID"/task/*; do
            printf '%s:%s ' "$(cat "$t/comm" 2>/dev/null)" \
            "$(awk '/^voluntary/ { v = $2 } /nonvoluntary/ { n = $2 } END { print v "+" n }' "$t/status" 2>/dev/null)"
    done
}

# measure NAME SECONDS: the figures of the next SECONDS.
measure() {
    local name=$1 span=$2 c0 c1 s0 s1 th0
    c0=$(cpu_ticks) s0=$(switches) th0=$(threads)
    sleep "$span"
    c1=$(cpu_ticks) s1=$(switches)
    awk -v n="$name" -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t="$span" -v hz="$TICKS" 'BEGIN {
        printf "%-22s %6.2f %% of one core  %6.1f wake-ups/s  (%d ms CPU, %d switches in %s s)\n",
            n, 100 * c / hz / t, s / t, 1000 * c / hz, s, t }'
    echo "    threads (name:voluntary+involuntary switches) before: $th0"
    echo "    after:  $(threads)"
}

fresh_game() {
    [ -n "$GAMEPID" ] && kill "$GAMEPID" 2>/dev/null && wait "$GAMEPID" 2>/dev/null
    GAMEPID=
    rm -f "$WORK/fourfall.hsc"
    start_game
    sleep 1
}

start_x
echo "Xvfb $(xdotool getdisplaygeometry), $SPAN s a case; $(nproc) cores; $(uname -r)"

fresh_game
measure "menu" "$SPAN"
send_keys i && sleep 1
measure "help page" "$SPAN"
send_keys x && sleep 1  # the menu takes the key that ends the help page as its own
send_keys l && sleep 1
measure "high-score table" "$SPAN"
send_keys x && sleep 1
send_keys Escape y && sleep 1
measure "closing screen" "$SPAN"

fresh_game
send_keys Return && sleep 1
measure "game, level 1, no key" "$SPAN"

# A keyless game at level 9 lasts 11.5 s: measured over 9.5 s of it.
fresh_game
send_keys 9 Return && sleep 1
measure "game, level 9, no key" 9.5

# ALSA with no sound card, the way a machine without one runs the game: the
# first tone finds no device, and the audio subsystem goes with it, so that
# SDL's hot-plug thread (which wakes every 100 ms while the subsystem is up)
# wakes nothing at the menu after a game's landing: the final score, a name
# for the table, the table, the menu.
SDL_AUDIODRIVER=alsa fresh_game
send_keys s Return && sleep 1
send_keys space && sleep 1
send_keys Escape && sleep 1
send_keys x && sleep 2.5
send_keys a b Return && sleep 1
send_keys x && sleep 1
measure "menu after a tone, ALSA, no card" "$SPAN"

# Keys and tones: a game at level 1 with sound on; a move key every 0.4 s
# and a drop every 2 s. The log has "key WALL", "present WALL VIRTUAL" and
# "tone WALL" (the first sample of a tone leaving the audio callback) in
# microseconds of the window's clock, and "sound WALL VIRTUAL HZ".
kill "$GAMEPID" 2>/dev/null && wait "$GAMEPID" 2>/dev/null
GAMEPID=
export FOURFALL_TIMING_LOG="$WORK/timing.log"
rm -f "$WORK/fourfall.hsc"
start_game
sleep 1
send_keys s Return && sleep 1
for i in $(seq 10); do
    for k in 7 9 7 9; do xdotool key "$k"; sleep 0.4; done
    xdotool key space
    sleep 0.4
done
sleep 0.5
unset FOURFALL_TIMING_LOG
kill "$GAMEPID" 2>/dev/null && wait "$GAMEPID" 2>/dev/null
GAMEPID=
awk '
    $1 == "key" && !waiting { keyAt = $2; waiting = 1; next }
    $1 == "present" && waiting {
        d = ($2 - keyAt) / 1000; n++; sum += d; if (d > max) max = d; waiting = 0
        if (verbose && d > 16.7) printf "    key at %d: its next picture %.1f ms later\n", keyAt, d
    }
    $1 == "present" { presents[++np] = $2; pv[np] = $3 }
    $1 == "sound" && $4 != 0 && !on { soundV[++ns] = $3; on = 1 }
    $1 == "sound" && $4 == 0 { on = 0 }
    $1 == "tone" { toneAt[++nt] = $2 }
    END {
        printf "keys: %d, key to presented picture: mean %.1f ms, max %.1f ms\n", n, sum / n, max
        for (i = 1; i <= ns && i <= nt; i++) {
            for (j = 1; j <= np && pv[j] < soundV[i]; j++) {}
            if (j > np) continue
            d = (toneAt[i] - presents[j]) / 1000
            if (verbose) printf "    tone %d: %.1f ms after its picture\n", i, d
            m++; if (d > dmax) dmax = d; if (m == 1 || d < dmin) dmin = d
        }
        printf "tones: %d, tone start minus its picture: %.1f to %.1f ms\n", m, dmin, dmax
    }' verbose="${VERBOSE:-}" "$WORK/timing.log"

if [ -n "$PACE" ]; then
    for level in 9 1; do
        (cd "$WORK" && "$PACE" "$level")
    done
fi
