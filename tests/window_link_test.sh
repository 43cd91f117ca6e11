#!/usr/bin/env bash
# A replay link in the window, under its own Xvfb: fourfall --replay LINK
# shows WANT.png (the headless replay's last screen) with its REPLAY mark,
# writes nothing where it runs and ends with exit code 0; the link CUT is
# refused at once in one line, exit code 64, with no window.
#
# Usage: window_link_test.sh FOURFALL LINK_FILE CUT_FILE WANT.png
set -uo pipefail
GAME=$(realpath "$1")
link=$(cat "$2")
cut=$(cat "$3")
want=$(realpath "$4")
. "$(dirname "$0")/window_lib.sh"
start_x

# The link as the argument itself, quoted as a shell user would.
(cd "$WORK" && timeout "$HANG" "$GAME" --replay "$cut" >"$WORK/cut-out" 2>"$WORK/cut-err")
code=$?
[ "$code" = 64 ] || die "the cut link: exit code $code; $(head -3 "$WORK/cut-err")"
[ "$(wc -l <"$WORK/cut-err")" = 1 ] || die "the cut link: not one line: $(cat "$WORK/cut-err")"
grep -q '^fourfall: replay link: cut short' "$WORK/cut-err" || die "the cut link: $(cat "$WORK/cut-err")"
[ -z "$(ls -A "$WORK" | grep -v -e '^cut-' -e '^xvfb' -e '^config$')" ] ||
    die "the cut link left files: $(ls -A "$WORK")"

start_game --replay "$link"
xprop -id "$WID" _NET_WM_NAME | grep -q '= "Fourfall - replay"$' ||
    die "the replay's title: $(xprop -id "$WID" _NET_WM_NAME)"
expect_replay_screen "$want"
# It ends at the recorded close, or stays until the window is closed.
kill -TERM "$GAMEPID" 2>/dev/null || true
expect_exit 0
[ ! -e "$WORK/fourfall.hsc" ] || die "the window's replay wrote a score file where it ran"
echo "window link test passed"
