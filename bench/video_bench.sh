#!/usr/bin/env bash
# The speed and memory of fourfall-headless --video on ten minutes of
# human-paced play at level 1 (bench/human_recording.py: about 2.6 keys a
# second, games with names and the table, sound on), exported at the default
# scale (1280 x 960) as WebM and as MP4, RUNS times each (default 3).
#
#   bench/video_bench.sh HEADLESS [RUNS]
#
# Each run: wall time and peak memory (/usr/bin/time), and the speed as the
# video's length over the wall time. The exports are written to a folder of
# the bench's own, which goes at the end.
set -euo pipefail

headless=$(realpath "${1:?usage: video_bench.sh HEADLESS [RUNS]}")
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/fourfall-video-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/human_recording.py" --minutes 10 --level 1 >"$work/play.rec"
keys=$(grep -c '^key ' "$work/play.rec")
echo "recording: 600 s, $keys keys ($(awk -v k="$keys" 'BEGIN { printf "%.2f", k / 600 }') a second)"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

for format in webm mp4; do
    for ((run = 1; run <= runs; run++)); do
        out="$work/play.$format"
        /usr/bin/time -f '%e %M' -o "$work/time" "$headless" --replay "$work/play.rec" \
            --video "$out" --overwrite
        read -r wall kb <"$work/time"
        seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
        frames=$(ffprobe -v error -select_streams v -count_packets \
            -show_entries stream=nb_read_packets -of csv=p=0 "$out")
        awk -v f="$format" -v r="$run" -v w="$wall" -v k="$kb" -v s="$seconds" -v n="$frames" \
            -v b="$(stat -c %s "$out")" 'BEGIN {
                printf "%-4s run %d: %6.2f s wall, %5.1fx real time, %4.0f MiB peak, %d frames, %.1f MB\n",
                    f, r, w, s / w, k / 1024, n, b / 1e6
            }'
    done
done
