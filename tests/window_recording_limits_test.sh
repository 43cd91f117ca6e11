#!/usr/bin/env bash
# The window under its own X server with recordings a stranger might send: a
# FIFO that never writes and a line of terminal escape sequences are refused
# at once, with exit code 64 and one escaped line, before any window opens
# and with nothing written; a recording at every limit of the reader (8 MiB,
# 120,000 keys, a line of 4096 bytes, the close at 48 hours) opens the
# window and plays, and its folder goes when the window is closed.
set -u
GAME=$(realpath "$1")
. "$(dirname "$0")/window_lib.sh"

start_x
mkdir "$WORK/tmp" "$WORK/in"
export TMPDIR=$WORK/tmp

# refused NAME LINE: the window refuses in/NAME with exactly "fourfall: LINE".
refused() {
    local code
    (cd "$WORK/in" && exec timeout "$HANG" "$GAME" --replay "$1" >"$WORK/stdout" 2>"$WORK/stderr")
    code=$?
    [ "$code" = 64 ] || die "$1: exit code $code, expected 64; stderr: $(head -c 300 "$WORK/stderr")"
    [ "$(cat "$WORK/stderr")" = "fourfall: $2" ] || die "$1: stderr is $(head -c 300 "$WORK/stderr" | od -c | head -5)"
    [ "$(wc -l <"$WORK/stderr")" = 1 ] || die "$1: more than one line on stderr"
    [ ! -s "$WORK/stdout" ] || die "$1: wrote to stdout"
    [ -z "$(ls -A "$WORK/tmp")" ] || die "$1: left $(ls -A "$WORK/tmp") in TMPDIR"
    return 0
}

head='fourfall recording 1
start 2000-01-01 12:00:00.000000
table none'
mkfifo "$WORK/in/fifo.rec"
refused fifo.rec "fifo.rec: not a regular file, as a recording is"
printf '%s\n\033]0;pwned\a\033[2J\n' "$head" >"$WORK/in/escapes.rec"
refused escapes.rec 'escapes.rec line 4: unknown line "\x1b]0;pwned\x07\x1b[2J"'
[ "$(ls "$WORK/in")" = "$(printf 'escapes.rec\nfifo.rec')" ] || die "files were written: $(ls "$WORK/in")"

# At every limit: keys a tenth of a second apart (a game begins with the
# first Enter and goes on), then comment lines up to 8 MiB.
awk -v head="$head" 'BEGIN {
    limit = 8 * 1024 * 1024
    line = "#-"; while (length(line) < 4096) line = line line
    line = substr(line, 1, 4096)
    s = head "\n" line "\n"; printf "%s", s; bytes = length(s)
    split("Enter 7 9 8 Space", k, " ")
    for (i = 1; i <= 120000; i++) {
        s = sprintf("key %d.%06d %s\n", int(i / 10), (i % 10) * 100000, k[(i - 1) % 5 + 1])
        printf "%s", s; bytes += length(s)
    }
    close_line = "close 172800.000000\n"
    left = limit - bytes - length(close_line)
    while (left > 0) {
        w = (left > 4097) ? 4097 : left
        printf "%s\n", (w > 1 ? substr(line, 1, w - 1) : ""); left -= w
    }
    printf "%s", close_line
}' >"$WORK/largest.rec"
[ "$(stat -c %s "$WORK/largest.rec")" = $((8 << 20)) ] || die "the largest recording is $(stat -c %s "$WORK/largest.rec") bytes"
start_game --replay "$WORK/largest.rec"
sleep 1
kill -0 "$GAMEPID" 2>/dev/null || die "the replay ended: $(head -c 300 "$WORK/stderr")"
[ -n "$(ls -A "$WORK/tmp")" ] || die "the replay has no folder"
kill -TERM "$GAMEPID"
expect_exit 0
[ -z "$(ls -A "$WORK/tmp")" ] || die "the replay left $(ls -A "$WORK/tmp") in TMPDIR"
echo "PASS"
