#!/usr/bin/env bash
# The window keeps its choices across runs in $XDG_CONFIG_HOME/fourfall/settings:
# a run that ended fullscreen (Alt+Enter) with whole-number scaling (Scroll
# Lock) makes the next start fullscreen with it; an option wins for its run,
# and the file then keeps what the window closed with; a damaged or unreadable
# file is one line on standard error and the game starts with the defaults,
# the file left as it is; a folder the game cannot write in is one line when
# the window closes. Without XDG_CONFIG_HOME the file is in ~/.config/fourfall.
#
# The X server runs no window manager, so nothing makes the window fullscreen
# here; what the test sees is the window asking for it: the _NET_WM_STATE
# message SDL sends to the root window, to the window manager, as the window
# is mapped (read with xev).
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"
command -v xev >/dev/null || die "xev is missing (install x11-utils)"

SETTINGS=$XDG_CONFIG_HOME/fourfall/settings
# The settings in the file, comments left out, on one line.
settings() { grep -v '^#' "$SETTINGS" | tr '\n' ' '; }
expect_settings() { [ "$(settings)" = "$1" ] || die "$2: the file holds '$(settings)', not '$1'"; }

(cd "$WORK" && "$HEADLESS" --start "$START.00" --keys "wait:3000 shot:first.png Esc y x") ||
    die "the headless run failed"

# True once the window shows something other than black.
shows_picture() {
    import -window "$WID" "png:$WORK/window.png" 2>/dev/null &&
        [ "$(convert "$WORK/window.png" -format '%[fx:maxima.r + maxima.g + maxima.b > 0 ? 1 : 0]' info:)" = 1 ]
}
# Starts the game with the arguments given, counting the messages its window
# sends the window manager about its state up to its first picture (the
# window is mapped, and a fullscreen start asked for, before it).
XEVPID=
start_watched() {
    : >"$WORK/xev.txt"
    xev -root -event substructure -event property >"$WORK/xev.txt" 2>&1 &
    XEVPID=$!
    # xev says nothing until an event comes: a property of the root window
    # is changed until it reports one, and then it listens.
    listening() {
        xprop -root -f FOURFALL_TEST 8s -set FOURFALL_TEST ready
        grep -q PropertyNotify "$WORK/xev.txt"
    }
    wait_for listening || die "xev does not listen"
    start_game "$@"
    wait_for shows_picture || die "the window shows no picture"
    kill "$XEVPID" 2>/dev/null
    wait "$XEVPID" 2>/dev/null
    XEVPID=
    ASKED=$(grep -c 'message_type .* (_NET_WM_STATE)' "$WORK/xev.txt")
}
quit() {
    send_keys Escape y
    sleep 0.5
    send_keys x
    expect_exit 0
}
stderr_lines() { grep -c . "$WORK/stderr"; }

start_x

echo "a first start without a file"
# The first start has no file: a window. Alt+Enter and Scroll Lock, then quit.
start_watched
[ "$ASKED" = 0 ] || die "the first start asked for another state ($ASKED messages)"
[ ! -e "$SETTINGS" ] || die "the file was written before the window closed"
xdotool key alt+Return Scroll_Lock
sleep 0.3
quit
[ ! -s "$WORK/stderr" ] || die "the first run wrote on stderr: $(cat "$WORK/stderr")"
expect_settings "fullscreen yes integer-scale yes arrow-keys no " "after Alt+Enter and Scroll Lock"
[ "$(stat -c %a "$XDG_CONFIG_HOME/fourfall")" = 700 ] || die "the folder has mode $(stat -c %a "$XDG_CONFIG_HOME/fourfall")"

echo "a second start, fullscreen by the file"
# The second start asks for fullscreen before its first picture.
start_watched
[ "$ASKED" -ge 1 ] || die "the second start did not ask to be fullscreen"
quit
[ ! -s "$WORK/stderr" ] || die "the second run wrote on stderr: $(cat "$WORK/stderr")"
expect_settings "fullscreen yes integer-scale yes arrow-keys no " "after a run that changed nothing"

echo "options"
# Options win for their run; the file then keeps what the window closed with.
# A window, scaling by whole numbers as the file says: 1 x in the middle of
# 1000 x 900.
start_watched --windowed --arrow-keys
[ "$ASKED" = 0 ] || die "--windowed asked to be fullscreen"
xdotool windowmove "$WID" 0 0  # all of it on the screen, for import
xdotool windowsize "$WID" 1000 900
wait_for test "$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ { print $2 }')" = 1000x900 ||
    die "the window did not take the size 1000x900"
area_is() {
    import -window "$WID" "png:$WORK/window.png" 2>/dev/null
    convert "$WORK/window.png" -crop 640x480+180+210 +repage "$WORK/area.png"
    [ "$(compare -metric AE "$WORK/area.png" "$WORK/first.png" null: 2>&1)" = 0 ]
}
wait_for area_is || die "the file's integer-scale yes did not scale by whole numbers"
quit
expect_settings "fullscreen no integer-scale yes arrow-keys yes " "after --windowed --arrow-keys"
start_watched --fullscreen --no-integer-scale --no-arrow-keys
[ "$ASKED" -ge 1 ] || die "--fullscreen did not ask to be fullscreen"
quit
expect_settings "fullscreen yes integer-scale no arrow-keys no " "after --fullscreen --no-..."

echo "a damaged file"
# Damaged: one line on stderr, the defaults (a window), the file as it was.
printf 'fullscreen yes\nintegr-scale yes\nfullscreen no\n' >"$SETTINGS"
cp "$SETTINGS" "$WORK/damaged"
start_watched
[ "$ASKED" = 0 ] || die "a damaged file did not start with the defaults"
quit
[ "$(stderr_lines)" = 1 ] || die "a damaged file: expected one line on stderr, got: $(cat "$WORK/stderr")"
grep -q "^fourfall: $SETTINGS is damaged (line 3: fullscreen is given twice)" "$WORK/stderr" ||
    die "a damaged file: $(cat "$WORK/stderr")"
cmp -s "$SETTINGS" "$WORK/damaged" || die "the damaged file was changed"

echo "an unreadable file, a read-only folder"
# Unreadable and in a folder the game cannot write in: root reads and
# writes anything, so a root run plays an ordinary user meanwhile.
if [ "$(id -u)" = 0 ]; then
    chmod 711 "$WORK"
    chmod 755 "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/fourfall"
fi
# Starts the game with no arguments, as the ordinary user when run as root.
start_as_user() {
    if [ "$(id -u)" = 0 ]; then
        local game=$GAME
        GAME=$(command -v setpriv)
        # Without libfaketime: preloaded into setpriv too, it would share its
        # clock through a semaphore of root's. No picture is compared here.
        FAKETIME_LIB='' start_game --reuid=65534 --regid=65534 --clear-groups "$game"
        GAME=$game
    else
        start_game
    fi
}
printf 'fullscreen yes\n' >"$SETTINGS"
chmod 000 "$SETTINGS"
start_as_user
quit
[ "$(stderr_lines)" = 1 ] || die "an unreadable file: expected one line on stderr, got: $(cat "$WORK/stderr")"
grep -q "^fourfall: cannot read $SETTINGS: Permission denied" "$WORK/stderr" ||
    die "an unreadable file: $(cat "$WORK/stderr")"
chmod 644 "$SETTINGS"
[ "$(cat "$SETTINGS")" = "fullscreen yes" ] || die "the unreadable file was changed"

printf 'fullscreen no\n' >"$SETTINGS"
chmod 555 "$XDG_CONFIG_HOME/fourfall"
start_as_user
xdotool key alt+Return
quit
chmod 755 "$XDG_CONFIG_HOME/fourfall"
[ "$(stderr_lines)" = 1 ] || die "a read-only folder: expected one line on stderr, got: $(cat "$WORK/stderr")"
grep -q "^fourfall: cannot keep the window's settings: cannot write in $XDG_CONFIG_HOME/fourfall: Permission denied" \
    "$WORK/stderr" || die "a read-only folder: $(cat "$WORK/stderr")"
[ "$(cat "$SETTINGS")" = "fullscreen no" ] || die "the file in the read-only folder was changed"

# XDG_CONFIG_HOME not absolute: ~/.config/fourfall, made as needed.
mkdir "$WORK/home"
HOME=$WORK/home XDG_CONFIG_HOME=relative start_game --integer-scale
quit
grep -qx 'integer-scale yes' "$WORK/home/.config/fourfall/settings" ||
    die "no settings in ~/.config/fourfall with XDG_CONFIG_HOME=relative"
[ ! -e "$WORK/relative" ] || die "a relative XDG_CONFIG_HOME was used"
echo "window settings test passed"
