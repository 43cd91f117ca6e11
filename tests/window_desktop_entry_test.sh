#!/usr/bin/env bash
# The desktop entry as a desktop starts it: its Exec line run from /, with
# XDG_DATA_HOME unset. A finished game leaves its record in
# ~/.local/share/fourfall/fourfall.hsc, a folder made with mode 0700. The
# window is the entry's for the desktop: its class is the entry's
# StartupWMClass, and its icon the entry's icon, pixel for pixel.
#
# Usage: window_desktop_entry_test.sh BUILD_DIR
set -u
BUILD=$(realpath "$1")
. "$(dirname "$0")/window_lib.sh"

cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log" || die "install failed"
exec_line=$(grep '^Exec=' "$WORK/prefix/share/applications/io.github.fourfall.Fourfall.desktop")
read -r -a command <<<"${exec_line#Exec=}"
[ -x "${command[0]}" ] || die "the Exec line names no installed program: $exec_line"
[ ! -e /fourfall.hsc ] || die "/fourfall.hsc is there before the test"

start_x
mkdir -m 0755 "$WORK/home"
(cd / && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0" \
    exec env -u XDG_DATA_HOME HOME="$WORK/home" "${command[@]}" >"$WORK/stdout" 2>"$WORK/stderr") &
GAMEPID=$!
WID=$(timeout "$HANG" xdotool search --sync --onlyvisible --pid "$GAMEPID" 2>/dev/null | head -n 1)
[ -n "$WID" ] || die "the window did not appear; stderr: $(head -5 "$WORK/stderr")"
xdotool mousemove --window "$WID" 20 20

entry=$WORK/prefix/share/applications/io.github.fourfall.Fourfall.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || die "the desktop entry has no StartupWMClass"
[ "$(xprop -id "$WID" WM_CLASS)" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] ||
    die "the window's class is not the entry's $wm_class: $(xprop -id "$WID" WM_CLASS)"
[ "$(xprop -id "$WID" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Fourfall"' ] ||
    die "the window's title: $(xprop -id "$WID" _NET_WM_NAME)"
# _NET_WM_ICON: width, height, then each pixel as 0xAARRGGBB, row by row.
icon=$WORK/prefix/share/icons/hicolor/64x64/apps/$(sed -n 's/^Icon=//p' "$entry").png
[ -s "$icon" ] || die "no 64 x 64 icon at $icon"
xprop -id "$WID" -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | sed 's/^_NET_WM_ICON[^=]*=//; s/, /\n/g' \
    >"$WORK/window-icon.txt"
{
    echo 64
    echo 64
    convert "$icon" -depth 8 rgba:- | od -An -v -tu1 -w4 |
        awk '{ printf "%.0f\n", (($4 * 256 + $1) * 256 + $2) * 256 + $3 }'
} >"$WORK/entry-icon.txt"
cmp -s "$WORK/window-icon.txt" "$WORK/entry-icon.txt" ||
    die "the window's icon is not the entry's 64 x 64 icon ($(head -n 2 "$WORK/window-icon.txt" | tr "\n" " ")pixels)"
grep -qv '^0$' <(tail -n +3 "$WORK/entry-icon.txt") || die "the entry's icon is empty"

data=$WORK/home/.local/share/fourfall
[ -d "$data" ] || die "$data was not made"
[ "$(stat -c %a "$data")" = 700 ] || die "$data has mode $(stat -c %a "$data")"

# A game: one piece dropped, Escape; the final score, a key; the name "Ann".
sleep 1
send_keys Return
sleep 1
send_keys space
sleep 1
send_keys Escape
sleep 1
send_keys x
sleep 2.5
send_keys A n n Return
wait_for test -s "$data/fourfall.hsc" || die "no score file in $data"
sleep 1
send_keys Escape
sleep 1
send_keys Escape
sleep 1
send_keys y
sleep 1
send_keys x
expect_exit 0
[ ! -e /fourfall.hsc ] || die "the game wrote /fourfall.hsc"
grep -q Ann "$data/fourfall.hsc" || die "the record does not hold the name"
echo "window_desktop_entry: the entry's game kept its record in $data"
