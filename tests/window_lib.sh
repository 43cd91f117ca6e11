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

# A display number no other server holds.
start_x() {
    local n
    for n in $(seq "$1" $(( $1 + 40 ))); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -noreset -screen 0 1024x768x24 >"$WORK/xvfb.log" 2>&1 &
        XPID=$!
        for _ in $(seq 50); do
            if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
                export DISPLAY=":$n" SDL_VIDEODRIVER=x11
                return 0
            fi
            kill -0 "$XPID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XPID" 2>/dev/null
        XPID=
    done
    die "no Xvfb display could be started"
}

# Starts the game in $WORK and waits for its window.
start_game() {
    # The window's system libraries (X11, D-Bus, audio) keep memory to the end.
    (cd "$WORK" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0" \
        TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 \
        exec faketime -f "$START" "$GAME" >"$WORK/stdout" 2>"$WORK/stderr") &
    GAMEPID=$!
    WID=$(timeout 10 xdotool search --sync --name '^Fourfall$' | head -n 1)
    [ -n "$WID" ] || die "the window did not appear"
    # No window manager: keys go to the window under the pointer.
    xdotool mousemove --window "$WID" 20 20
}

# Types keys (xdotool key names) into the window.
send_keys() {
    xdotool key --delay 30 "$@"
}

# Waits until the window shows exactly the picture in $1.
expect_screen() {
    local want=$1 diff=
    for _ in $(seq 50); do
        import -window "$WID" "png:$WORK/window.png" 2>/dev/null
        diff=$(compare -metric AE "$WORK/window.png" "$want" null: 2>&1)
        [ "$diff" = 0 ] && return 0
        sleep 0.1
    done
    cp "$WORK/window.png" "${want%.png}-window.png" 2>/dev/null
    die "the window differs from $(basename "$want") in $diff pixels"
}

# Waits for the game to end; checks its exit code.
expect_exit() {
    local want=$1 code
    for _ in $(seq 100); do
        kill -0 "$GAMEPID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$GAMEPID" 2>/dev/null && die "the game did not end"
    wait "$GAMEPID"
    code=$?
    GAMEPID=
    [ "$code" = "$want" ] || die "exit code $code, expected $want; stderr: $(grep -v ALSA "$WORK/stderr" | head -20)"
}
