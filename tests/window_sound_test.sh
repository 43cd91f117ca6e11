#!/usr/bin/env bash
# The speaker in a real window: a piece's landing sound (100, 200 and 300 Hz,
# 5 ms each) reaches the audio stream as 15 ms of square wave, although the
# audio buffer is longer. SDL's disk audio driver writes the stream to a file.
set -u
GAME=$(realpath "$1")
. "$(dirname "$0")/window_lib.sh"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
# SDL's audio thread runs at the highest priority; on a busy machine a game
# starved of the CPU could set a tone after its place in the stream has
# played, and the tone before would be drawn out. The game and its X server
# are given a higher priority than the other work, so that the stream shows
# what the program asked for. (Without root this is refused and both run at
# the usual priority.)
WINDOW_NICE=-10

start_x
start_game
send_keys s Return
sleep 0.5
send_keys space  # the first piece drops and lands
sleep 1
send_keys Escape
sleep 0.3
send_keys x
sleep 1.5
send_keys Return Escape
sleep 0.5
send_keys Escape y
sleep 0.3
send_keys x
expect_exit 0
[ -s "$WORK/audio.raw" ] || die "no audio was written"

# Runs of non-silent 16-bit mono samples at 44100 Hz: start, length, sign changes.
runs=$(od -An -v -td2 -w2 "$WORK/audio.raw" | awk '
    { v = $1 + 0 }
    v != 0 && !on { on = 1; start = NR; changes = 0; last = v }
    v != 0 && on { if ((v > 0) != (last > 0)) changes++; last = v }
    v == 0 && on { on = 0; print start, NR - start, changes }
    END { if (on) print start, NR - start + 1, changes }')
echo "sound runs (start sample, length in samples, sign changes): $runs"
[ "$(printf '%s\n' "$runs" | grep -c .)" = 1 ] || die "expected exactly one sound, the landing"
read -r _ length changes <<<"$runs"
# 15 ms is 661.5 samples; the three pitches change sign 1 + 2 + 3 times, give or take one.
[ "$length" -ge 655 ] && [ "$length" -le 668 ] || die "the landing sound lasts $length samples, not 15 ms"
[ "$changes" -ge 4 ] && [ "$changes" -le 7 ] || die "the landing sound changes sign $changes times"
echo "window sound test passed"
