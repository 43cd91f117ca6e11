#!/usr/bin/env bash
# Only the headless runner, which writes videos, links FFmpeg's libraries:
# ffmpeg_links_test.sh HEADLESS OTHER...
set -euo pipefail
headless=$1
shift
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for lib in libavformat libavcodec libavutil; do
    needed "$headless" | grep -q "^$lib\.so" || {
        echo "ffmpeg_links_test: $headless does not link $lib" >&2
        exit 1
    }
done
for program in "$@"; do
    if needed "$program" | grep -E '^lib(av[a-z]*|sw[a-z]*|postproc)\.so'; then
        echo "ffmpeg_links_test: $program links FFmpeg (above)" >&2
        exit 1
    fi
done
echo "ffmpeg_links_test: FFmpeg in $(basename "$headless") alone"
