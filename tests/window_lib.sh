# Shared by the window tests: a private Xvfb and the means to look at and
# type into the game's window. Source it; call start_x first.

die() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb xdotool import compare faketime; do
    command -v "$tool" >/dev/null || die "$tool is missing (install xvfb, xdotool, imagemagick and faketime)"
done

# The game reads the date and time of day at start-up, and its speed
# measurement depends on where in a timer tick it starts. The window tests
# start it at a fixed time (the wall clock stands still for it; its pacing
# uses the monotonic clock, which runs on), so that it matches the headless
# runner started with --start "$START.00".
START="2000-01-01 12:00:00"

WORK=$(mktemp -d)
XPID=
GAMEPID=
cleanup() {
    [ -n "$GAMEPID" ] && kill "$GAMEPID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
# The window keeps its choices under XDG_CONFIG_HOME: the test's own folder,
# never the account's.
export XDG_CONFIG_HOME="$WORK/config"

# The game is started under libfaketime itself rather than the faketime
# wrapper, which forks: so $GAMEPID is the game's own process, the one that
# owns the window and receives the signals the tests send.
FAKETIME_LIB=
for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -e "$f" ] && FAKETIME_LIB=$f && break
done
[ -n "$FAKETIME_LIB" ] || die "libfaketime.so.1 is missing (install faketime)"

# Hang guards, in seconds: generous, since a busy machine may be slow. The
# tests wait on conditions; these only end a wait that would never end.
HANG=${FOURFALL_HANG_GUARD:-60}

# Waits until "$@" succeeds, at most HANG seconds.
wait_for() {
    local end=$((SECONDS + HANG))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# Xvfb writes its display number in one write, once it is ready.
display_written() { [ -s "$WORK/xvfb.display" ] || ! kill -0 "$XPID" 2>/dev/null; }

# True when the socket listening for display :$1 is held by process $2. It
# is the abstract socket, which clients try first and which only one server
# can hold; the file in /tmp/.X11-unix is left aside, since another Xvfb
# looking for a free display binds it for a moment (it tries display after
# display).
display_owned_by() {
    local n=$1 pid=$2 fd mine=" " inode path found=
    for fd in /proc/"$pid"/fd/*; do
        fd=$(readlink "$fd" 2>/dev/null) || continue
        case "$fd" in socket:\[*\]) mine+="${fd//[!0-9]/} " ;; esac
    done
    # /proc/net/unix: Num RefCount Protocol Flags Type St Inode Path; 00010000 is a listener.
    while read -r _ _ _ flags _ _ inode path; do
        [ "$flags" = 00010000 ] && [ "$path" = "@/tmp/.X11-unix/X$n" ] || continue
        case "$mine" in *" $inode "*) found=1 ;; *) return 1 ;; esac
    done </proc/net/unix
    [ -n "$found" ]
}

# A private Xvfb (XVFB_SCREEN sets its size, 1024x768 unless given): the
# server picks a free display itself and writes its number once it accepts
# connections. The socket of that display must be this server's, so no test
# ever talks to another test's server.
start_x() {
    local n
    rm -f "$WORK/xvfb.display"  # a test may start a second server after the first
    nice -n "${WINDOW_NICE:-0}" Xvfb -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1024x768}x24" \
        3>"$WORK/xvfb.display" >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    wait_for display_written || die "Xvfb did not report its display"
    kill -0 "$XPID" 2>/dev/null || die "Xvfb did not start: $(head -5 "$WORK/xvfb.log")"
    read -r n <"$WORK/xvfb.display"
    case "$n" in '' | *[!0-9]*) die "Xvfb reported no display number: '$n'" ;; esac
    # /proc/net/unix is read in pieces while other servers open and close
    # sockets, so a line can be missed: look again until it is seen.
    wait_for display_owned_by "$n" "$XPID" || die "display :$n is not served by this test's Xvfb ($XPID)"
    export DISPLAY=":$n" SDL_VIDEODRIVER=x11
    xdotool getdisplaygeometry >/dev/null 2>&1 || die "Xvfb on :$n does not answer"
}

# Starts the game in $WORK with the arguments given and waits for its window,
# found by the game's process id (SDL sets _NET_WM_PID).
start_game() {
    # The window's system libraries (X11, D-Bus, audio) keep memory to the end.
    # A script's background job starts with SIGINT ignored (nohup: SIGHUP),
    # and the game keeps an ignored signal ignored: it gets the default, as
    # in a terminal.
    # WINDOW_NICE, when set, is the niceness of the game and of its X server
    # (see window_sound_test.sh).
    (cd "$WORK" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0" \
        TZ=UTC FAKETIME="$START" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$FAKETIME_LIB" \
        exec nice -n "${WINDOW_NICE:-0}" env --default-signal=INT,QUIT,TERM,HUP "$GAME" "$@" \
        >"$WORK/stdout" 2>"$WORK/stderr") &
    GAMEPID=$!
    WID=$(timeout "$HANG" xdotool search --sync --onlyvisible --pid "$GAMEPID" 2>/dev/null | head -n 1)
    [ -n "$WID" ] || die "the window did not appear; stderr: $(head -5 "$WORK/stderr")"
    # No window manager: keys go to the window under the pointer.
    xdotool mousemove --window "$WID" 20 20
}

# Types keys (xdotool key names) into the window.
send_keys() {
    xdotool key --delay 30 "$@"
}

# Waits until the window shows exactly the picture in $1.
expect_screen() {
    local want=$1 diff= end=$((SECONDS + HANG))
    while :; do
        # import waits for ever on a window that is gone
        timeout 10 import -window "$WID" "png:$WORK/window.png" 2>/dev/null
        diff=$(compare -metric AE "$WORK/window.png" "$want" null: 2>&1)
        [ "$diff" = 0 ] && return 0
        [ "$SECONDS" -lt "$end" ] || break
        sleep 0.1
    done
    cp "$WORK/window.png" "${want%.png}-window.png" 2>/dev/null
    die "the window differs from $(basename "$want") in $diff pixels"
}

game_ended() { ! kill -0 "$GAMEPID" 2>/dev/null; }

# Waits for the game to end; checks its exit code.
expect_exit() {
    local want=$1 code
    wait_for game_ended || die "the game did not end"
    wait "$GAMEPID"
    code=$?
    GAMEPID=
    [ "$code" = "$want" ] || die "exit code $code, expected $want; stderr: $(grep -v ALSA "$WORK/stderr" | head -20)"
}

# Waits until the window shows exactly the picture in $1 outside the
# rectangle from ($2, $3) to ($4, $5), corners included, and something else
# inside it: a mark of the window's own over the program's picture.
expect_marked_screen() {
    local want=$1 rect="rectangle $2,$3 $4,$5" diff= whole= end=$((SECONDS + HANG))
    convert "$want" -fill black -draw "$rect" "$WORK/want-masked.png"
    while :; do
        timeout 10 import -window "$WID" "png:$WORK/window.png" 2>/dev/null
        convert "$WORK/window.png" -fill black -draw "$rect" "$WORK/window-masked.png" 2>/dev/null
        diff=$(compare -metric AE "$WORK/window-masked.png" "$WORK/want-masked.png" null: 2>&1)
        whole=$(compare -metric AE "$WORK/window.png" "$want" null: 2>&1)
        [ "$diff" = 0 ] && [ "$whole" != 0 ] && return 0
        [ "$SECONDS" -lt "$end" ] || break
        sleep 0.1
    done
    cp "$WORK/window.png" "${want%.png}-window.png" 2>/dev/null
    [ "$diff" = 0 ] && die "the window shows $(basename "$want") without the mark in $rect"
    die "the window differs from $(basename "$want") outside $rect in $diff pixels"
}

# A replay's picture: the headless one with the window's replay box over its
# bottom right corner: the "REPLAY" mark and, for 2 s after a control or
# while paused, the position, the length, the state and the speed.
expect_replay_screen() { expect_marked_screen "$1" 538 454 637 477; }
