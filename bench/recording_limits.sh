#!/usr/bin/env bash
# The largest recordings the reader takes, and the time to refuse a huge
# file. Each largest recording is exactly at every limit at once: 8 MiB,
# 120,000 keys, a score table of 1 MiB, the close at 48 hours, a comment
# line of 4096 bytes and comment lines to fill up the bytes.
# The keys, spaced evenly up to the close unless said otherwise:
#   session games of ten pieces (turns, moves to and fro, drops), each
#           ended by Esc, named and shown in the table
#   games   a short game with sound over and over: s Enter Space Esc x A
#           Enter q (a whole screen drawn at most keys, a save at every 8th)
#   moves   Enter 7 9 7 9 8 7 9: games that run on, with moves
#   tables  L x: the score table and the menu, drawn whole at every key
#   sound   s 9 Enter 8 7 9 8 7 9 8 Space: games at level 9 with sound
#   dense   the session's keys 10 ms apart, then the close at 48 hours
# For each: wall time and peak memory of fourfall-headless --replay (to its
# close, exit 0), and the peak memory of fourfall --replay in a window of its
# own Xvfb, read after it has played WINDOW_SECONDS (default 5) s; then the
# time both take to refuse a sparse 1 GiB file.
#
# Usage: bench/recording_limits.sh HEADLESS [WINDOW]
#   Needs GNU time (/usr/bin/time, Debian package "time"); the window needs
#   the tools of tests/window_lib.sh (xvfb, xdotool, imagemagick, faketime).
set -u

headless=${1:-}
window=${2:-}
[ -x "$headless" ] || { echo "usage: bench/recording_limits.sh HEADLESS [WINDOW]" >&2; exit 64; }
[ -z "$window" ] || [ -x "$window" ] || { echo "recording_limits: $window is not executable" >&2; exit 64; }
[ -x /usr/bin/time ] || { echo "recording_limits: needs /usr/bin/time (Debian package \"time\")" >&2; exit 1; }
headless=$(cd "$(dirname "$headless")" && pwd)/$(basename "$headless")
[ -n "$window" ] && window=$(cd "$(dirname "$window")" && pwd)/$(basename "$window")
here=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/fourfall-limits-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

limit_bytes=$((8 << 20))
limit_keys=120000
close_us=$((48 * 3600 * 1000000))

# make_largest OUT GAP_US KEYS: KEYS "session" or key words played over and
# over; GAP_US 0 spreads the keys evenly up to the close.
make_largest() {
    local out=$1 gap=$2 pattern=$3
    awk -v keys=$limit_keys -v gap="$gap" -v close_us=$close_us -v limit=$limit_bytes \
        -v pattern="$pattern" '
    function put(s) { printf "%s\n", s; bytes += length(s) + 1 }
    function key(k,   t) {
        if (n >= keys) return
        t = (gap > 0) ? (n + 1) * gap : int((n + 1) * (close_us / keys))
        put(sprintf("key %d.%06d %s", int(t / 1000000), t % 1000000, k)); n++
    }
    BEGIN {
        put("fourfall recording 1")
        put("start 2000-01-01 12:00:00.000000")
        put("table 1048576")
        # One record (Ann, 250 points, 2026-12-22) over and over.
        rec = "03416e6e0000000000000000000000000000000000fa00083230323631323232"
        for (i = 0; i < 32768; i++) put(rec)
        line = "#x"; while (length(line) < 4096) line = line line
        line = substr(line, 1, 4096)
        put(line)
        n = 0; g = 1
        count = split(pattern, words, " ")
        while (n < keys) {
            if (pattern != "session") {
                for (i = 1; i <= count; i++) key(words[i])
                continue
            }
            # Games of ten pieces, each turned, moved to and fro and dropped,
            # ended by Esc, named and shown in the table.
            key("Enter")
            for (p = 0; p < 10; p++) {
                r = (p + g) % 4; s = (p * 3 + g) % 9 - 4
                k = 7; b = 9; if (s > 0) { k = 9; b = 7 }
                for (i = 0; i < r; i++) key("8")
                for (i = 0; i < (s < 0 ? -s : s); i++) key(k)
                m = 14 - r - (s < 0 ? -s : s)
                for (i = 0; i < m; i++) key((i % 2) ? k : b)
                key("Space")
            }
            split("Esc x P 1 Enter q", tail, " ")
            for (i = 1; i <= 6; i++) key(tail[i])
            g++
        }
        closing = sprintf("close %d.%06d", int(close_us / 1000000), close_us % 1000000)
        # Comment lines of up to 4096 bytes fill the file up to its limit.
        left = limit - bytes - length(closing) - 1
        while (left > 0) {
            w = (left > 4097) ? 4097 : left
            put(w > 1 ? substr(line, 1, w - 1) : ""); left -= w
        }
        put(closing)
    }' >"$out"
}

peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status" 2>/dev/null; }

echo "fourfall-headless: $headless"
[ -n "$window" ] && echo "fourfall: $window"
printf '%-8s %12s %9s %14s %10s %18s\n' recording bytes keys "headless wall" "peak RSS" "window peak RSS"
kinds=(session games moves tables sound dense)
for kind in "${kinds[@]}"; do
    rec=$work/$kind.rec
    case $kind in
        session) make_largest "$rec" 0 session ;;
        games) make_largest "$rec" 0 "s Enter Space Esc x A Enter q" ;;
        moves) make_largest "$rec" 0 "Enter 7 9 7 9 8 7 9" ;;
        tables) make_largest "$rec" 0 "L x" ;;
        sound) make_largest "$rec" 0 "s 9 Enter 8 7 9 8 7 9 8 Space" ;;
        dense) make_largest "$rec" 10000 session ;;
    esac
    size=$(stat -c %s "$rec")
    keys=$(grep -c '^key ' "$rec")
    mkdir -p "$work/run"
    (cd "$work/run" && /usr/bin/time -f '%e %M' -o "$work/time" "$headless" --replay "$rec" \
        >/dev/null 2>"$work/err")
    rc=$?
    read -r wall mem < <(tail -n 1 "$work/time")
    [ "$rc" = 0 ] || echo "  $kind: the replay ended with $rc: $(head -n 1 "$work/err")"
    win=-
    if [ -n "$window" ]; then
        win=$(
            WORK_KEEP=$work
            GAME=$window
            . "$here/tests/window_lib.sh"
            start_x
            start_game --replay "$rec"
            sleep "${WINDOW_SECONDS:-5}"
            kb=$(peak_kb "$GAMEPID")
            kill -TERM "$GAMEPID"
            wait "$GAMEPID" 2>/dev/null
            GAMEPID=
            echo "$((kb / 1024)) MiB"
        )
    fi
    printf '%-8s %12s %9s %12s s %6s MiB %18s\n' "$kind" "$size" "$keys" "$wall" "$((mem / 1024))" "$win"
done

# A sparse 1 GiB file: refused from its size, before a byte is read.
truncate -s 1G "$work/huge.rec"
for program in "$headless" $window; do
    (cd "$work/run" && /usr/bin/time -f '%e %M' -o "$work/time" "$program" --replay "$work/huge.rec" \
        >/dev/null 2>"$work/err")
    rc=$?
    read -r wall mem < <(tail -n 1 "$work/time")
    echo "$(basename "$program") --replay of a sparse 1 GiB file: exit $rc in $wall s, peak RSS $((mem / 1024)) MiB: $(cat "$work/err")"
done
