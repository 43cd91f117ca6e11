#!/usr/bin/env bash
# The window tests and the window's ways out on a machine whose every core is
# busy with other work. Usage:
#     bench/loaded_runs.sh BUILD_DIR [RUNS [TRIALS]]
# BUILD_DIR is a configured and built folder (e.g. .build/test).
# 1. RUNS (50) full `ctest -j$(nproc)` runs of BUILD_DIR; each must pass.
# 2. TRIALS (200) trials of each way out of the program: Esc Y and a key, the
#    window's close button, SIGTERM and SIGINT. Each must end with exit code 0,
#    no X error on stderr, and the score file in the game's folder byte for
#    byte as it was. The four ways run side by side, each under its own Xvfb.
# The load is stress-ng --cpu $(nproc) (plain busy loops without stress-ng),
# started and stopped here. RUNS or TRIALS of 0 leaves that part out.
# The close button needs a window manager to turn the click into the close
# request (WM_DELETE_WINDOW): those trials run openbox and ask it with
# `wmctrl -ic`, as a click on the title bar's close button would.
set -u
here=$(cd "$(dirname "$0")" && pwd)

# One way out, TRIALS times; prints "WAY: passed P of TRIALS" and exits 0 only
# when all passed. Runs in its own process: window_lib.sh is sourced here.
trials() {
    local way=$1 count=$2 build=$3 i passed=0 wmpid=
    GAME=$(realpath "$build/fourfall")
    HEADLESS=$(realpath "$build/fourfall-headless")
    . "$here/../tests/window_lib.sh"
    # The pictures to wait for, and a score file with records to keep.
    (cd "$WORK" && "$HEADLESS" --start "$START.00" --keys \
        "wait:3000 shot:first.png Esc y shot:closing.png x") >/dev/null || die "the headless run failed"
    mkdir "$WORK/scores"
    (cd "$WORK/scores" && "$HEADLESS" --start "$START.00" --keys \
        "5 Enter Space wait:1000 Esc x wait:1500 A n n Enter Esc Esc Y x") >/dev/null ||
        die "the headless game failed"
    [ -s "$WORK/scores/fourfall.hsc" ] || die "the headless game wrote no score file"
    cp "$WORK/scores/fourfall.hsc" "$WORK/known.hsc"
    start_x
    if [ "$way" = close ]; then
        command -v openbox >/dev/null && command -v wmctrl >/dev/null ||
            die "openbox and wmctrl are missing (install openbox and wmctrl)"
        openbox --sm-disable >"$WORK/wm.log" 2>&1 &
        wmpid=$!
        # The window manager is up once it names itself on the root window.
        wait_for wmctrl -m >/dev/null 2>&1 || die "openbox did not start"
    fi
    for i in $(seq "$count"); do
        if (
            trap '[ -n "$GAMEPID" ] && kill -9 "$GAMEPID" 2>/dev/null' EXIT
            cp "$WORK/known.hsc" "$WORK/fourfall.hsc"
            start_game
            expect_screen "$WORK/first.png"
            case "$way" in
                esc-y)
                    send_keys Escape y
                    expect_screen "$WORK/closing.png"
                    send_keys x
                    ;;
                close) wmctrl -ic "$WID" ;;
                sigterm) kill -TERM "$GAMEPID" ;;
                sigint) kill -INT "$GAMEPID" ;;
            esac
            expect_exit 0
            ! grep -iE 'X Error|XIO|BadWindow|BadDrawable|BadMatch|BadAccess' "$WORK/stderr" ||
                die "an X error on stderr"
            cmp -s "$WORK/known.hsc" "$WORK/fourfall.hsc" || die "the score file changed"
        ) 2>"$WORK/trial.err"; then
            passed=$((passed + 1))
        else
            { echo "$way trial $i:"; cat "$WORK/trial.err"; } >&2
        fi
    done
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
    echo "$way: passed $passed of $count"
    [ "$passed" = "$count" ]
}

if [ "${1:-}" = --trials ]; then
    shift
    trials "$@"
    exit
fi

[ $# -ge 1 ] && [ -d "$1" ] || {
    echo "usage: bench/loaded_runs.sh BUILD_DIR [RUNS [TRIALS]]" >&2
    exit 64
}
build=$(realpath "$1")
runs=${2:-50}
count=${3:-200}
cores=$(nproc)
logs=$(mktemp -d)
kept=$(mktemp -d "${TMPDIR:-/tmp}/loaded_runs.XXXXXX")  # the logs of failed runs, kept
loadpids=()
stop_load() {
    [ ${#loadpids[@]} -gt 0 ] && kill "${loadpids[@]}" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$logs"
    rmdir "$kept" 2>/dev/null
}
trap stop_load EXIT

if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$cores" --quiet &
    loadpids+=($!)
    echo "load: stress-ng --cpu $cores"
else
    for _ in $(seq "$cores"); do
        (while :; do :; done) &
        loadpids+=($!)
    done
    echo "load: $cores busy loops"
fi
sleep 2
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
if [ "$runs" -gt 0 ]; then
    passed=0
    t0=$SECONDS
    for i in $(seq "$runs"); do
        if ctest --test-dir "$build" -j "$cores" --output-on-failure >"$logs/run.log" 2>&1; then
            passed=$((passed + 1))
        else
            echo "ctest run $i failed (its log: $kept/run$i.log):"
            grep -E '\*\*\*|FAIL' "$logs/run.log" | head -20
            cp "$logs/run.log" "$kept/run$i.log"
        fi
    done
    echo "ctest -j$cores under load: passed $passed of $runs runs ($((SECONDS - t0)) s)"
    [ "$passed" = "$runs" ] || status=1
fi

if [ "$count" -gt 0 ]; then
    t0=$SECONDS
    pids=()
    for way in esc-y close sigterm sigint; do
        bash "$here/loaded_runs.sh" --trials "$way" "$count" "$build" >"$logs/$way.out" 2>&1 &
        pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    cat "$logs"/esc-y.out "$logs"/close.out "$logs"/sigterm.out "$logs"/sigint.out
    echo "ways out under load: $((SECONDS - t0)) s"
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
