#!/usr/bin/env bash
# The wall time and peak memory of fourfall-headless builds on workloads of
# several games or waits in one process, so that start-up does not hide the
# cost of the passes:
#   keyless   8 keyless games at level 1, each followed by the final score, a
#             key, the name entry, the table and back to the menu
#   replay    a long session (8 games of moves and drops, sound on, 535 s of
#             virtual time, 1256 keys) replayed with --replay; a build
#             without --replay types the same keys as a key script instead
#   script    the same session as a key script, on every build
#   names     8 name entries, each waiting 60 s of virtual time before each
#             of its three letters and before Enter
#   startup   the menu and Esc alone, for the cost of starting
# Each run has a fresh temporary folder as its current folder; every build
# must end each workload with exit code 125 (out of keys on the table) and
# the same last screen, sound log and score table as REF, and a replay must
# meet every key at its time (--check-times, in the first run).
#
# Usage: bench/headless_speed.sh [-n RUNS] REF NEW [NEW2 ...]
#   REF, NEW...: fourfall-headless programs; one argument may carry options
#   for its program after the path ("build/fourfall-headless --no-idle-step").
#   RUNS: timed runs of each workload on each build (default 5, or
#   $HEADLESS_SPEED_RUNS); the table gives the median and the best.
#   Peak memory needs GNU time (/usr/bin/time, Debian package "time").
#   HEADLESS_SPEED_KEEP=DIR keeps the workloads and the last screens in DIR.
#   HEADLESS_SPEED_DIR=DIR runs in folders under DIR (default /dev/shm where
#   it can be written, else $TMPDIR or /tmp): each saved score syncs the file
#   and its folder, which on a disk costs about 0.7 ms a save in every build
#   alike; tmpfs leaves the disk's share out of the program's figures.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/headless_speed/workloads.sh"

usage() {
    echo "usage: bench/headless_speed.sh [-n RUNS] REF NEW [NEW2 ...]" >&2
    exit 64
}
runs=${HEADLESS_SPEED_RUNS:-5}
while getopts n: opt; do
    case $opt in
        n) runs=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage

# The builds: BIN[i] the program, ARGS[i] its own options, NAME[i] its label.
BIN=() ARGS=() NAME=() REPLAY=()
for config in "$@"; do
    read -r -a words <<<"$config"
    path=${words[0]:-}
    [ -x "$path" ] || { echo "headless_speed: $path is not executable" >&2; exit 64; }
    i=${#BIN[@]}
    BIN[i]=$(cd "$(dirname "$path")" && pwd)/$(basename "$path")
    ARGS[i]="${words[*]:1}"
    if ((i == 0)); then NAME[i]=REF; elif ((i == 1)); then NAME[i]=NEW; else NAME[i]=NEW$i; fi
    # Builds before --replay have no --help either: their usage line lacks it.
    if "${BIN[i]}" --help 2>&1 | grep -q -- '--replay'; then REPLAY[i]=1; else REPLAY[i]=0; fi
done

base=${HEADLESS_SPEED_DIR:-}
if [ -z "$base" ]; then
    base=${TMPDIR:-/tmp}
    [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
fi
echo "runs in $base ($(stat -f -c %T "$base" 2>/dev/null))"
work=$(mktemp -d "$base/fourfall-speed-XXXXXX") || exit 1
cleanup() {
    [ -n "${HEADLESS_SPEED_KEEP:-}" ] && mkdir -p "$HEADLESS_SPEED_KEEP" &&
        cp -r "$work"/. "$HEADLESS_SPEED_KEEP"/
    cd / && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The replay's private folder goes under TMPDIR: keep it in ours.
export TMPDIR=$work

# --- the workloads ----------------------------------------------------------
plan_keyless >"$work/keyless.plan"
plan_name_waits >"$work/names.plan"
plan_session >"$work/session.plan"
maker=-1
for ((i = 0; i < ${#BIN[@]}; i++)); do
    ((REPLAY[i])) && { maker=$i; break; }
done
if ((maker < 0)); then
    echo "headless_speed: no build has --replay, so no recording can be made" >&2
    exit 64
fi
rounds=$(make_recording "${BIN[maker]}" "$work/session.plan" "$work/session.rec") || exit 1
# The key script of builds without --replay is derived from the recording.
recording_to_plan <"$work/session.rec" >"$work/session_from_recording.plan"
for w in keyless names; do plan_to_script <"$work/$w.plan" >"$work/$w.keys"; done
plan_to_script <"$work/session_from_recording.plan" >"$work/session_from_recording.keys"

keys=$(grep -c '^key ' "$work/session.rec")
last=$(awk '$1 == "key" { t = $2 } END { print t }' "$work/session.rec")
# How far the recording's times stand from the plan's sums of waits.
moved=$(awk 'NR == FNR { now += $1 * 1000; plan[NR] = now; next }
    $1 == "key" { split($2, s, "."); d = s[1] * 1000000 + s[2] - plan[++n]
        if (d != pd) shifts++; pd = d; if (d > max) max = d }
    END { printf "%d us at the end, in %d steps", max, shifts }' "$work/session.plan" "$work/session.rec")
echo "Session: $keys keys over $last s of virtual time; made with ${NAME[maker]}'s --replay --check-times in $rounds rounds"
echo "  (each key is met at its time; its times stand $moved past the plans' sums of waits)."
if cmp -s "$work/session.plan" "$work/session_from_recording.plan"; then
    echo "  The key script derived from the recording is the plan itself: every key at its recorded time."
else
    echo "  The key script derived from the recording differs from the plan: its keys may come in early."
fi

# The options of workload W on build B.
workload_args() {
    local w=$1 b=$2
    case $w in
        startup) echo "--keys Esc" ;;
        keyless | names) echo "--keys-file $work/$w.keys" ;;
        script) echo "--keys-file $work/session_from_recording.keys" ;;
        replay)
            if ((REPLAY[b])); then
                echo "--replay $work/session.rec --table-out fourfall.hsc"
            else
                echo "--keys-file $work/session_from_recording.keys"
            fi
            ;;
    esac
}

have_time=0
[ -x /usr/bin/time ] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null && have_time=1

# run W B KEEP: one run in a fresh folder; sets RC and US (wall microseconds),
# and with KEEP the peak memory MEM and the folder's last screen, sounds and
# table under $work/out/W.B.
run() {
    local w=$1 b=$2 keep=$3 dir args t0 t1
    dir=$(mktemp -d "$work/run-XXXXXX")
    read -r -a args <<<"$(workload_args "$w" "$b") ${ARGS[b]}"
    cd "$dir" || exit 1
    if ((keep)); then
        [ "$w" = replay ] && ((REPLAY[b])) && args+=(--check-times)
        if ((have_time)); then
            /usr/bin/time -f %M -o mem "${BIN[b]}" "${args[@]}" --shot last.png --sound-log sounds.txt \
                >/dev/null 2>stderr
            RC=$?
            MEM=$(tail -n 1 mem)
        else
            "${BIN[b]}" "${args[@]}" --shot last.png --sound-log sounds.txt >/dev/null 2>stderr
            RC=$?
            MEM=-
        fi
        mkdir -p "$work/out/$w.$b"
        cp last.png sounds.txt stderr "$work/out/$w.$b/" 2>/dev/null
        cp fourfall.hsc "$work/out/$w.$b/" 2>/dev/null
    else
        t0=${EPOCHREALTIME/./}
        "${BIN[b]}" "${args[@]}" >/dev/null 2>stderr
        RC=$?
        t1=${EPOCHREALTIME/./}
        US=$((t1 - t0))
    fi
    cd "$work" || exit 1
    rm -rf "$dir"
}

WORKLOADS=(startup keyless replay script names)
declare -A LABEL=([startup]="start-up: the menu, Esc" [keyless]="8 keyless games, level 1" [replay]="long session, replay"
    [script]="long session, key script" [names]="8 name entries, 32 x 60 s")
declare -A MEMORY CODE SAME TIMES
failed=0

# The checked run of each, first: peak memory, exit code, outputs.
for w in "${WORKLOADS[@]}"; do
    for ((b = 0; b < ${#BIN[@]}; b++)); do
        run "$w" "$b" 1
        MEMORY[$w.$b]=$MEM CODE[$w.$b]=$RC
        ((RC == 125)) || failed=1
    done
    for ((b = 0; b < ${#BIN[@]}; b++)); do
        diff=()
        for f in last.png:screen sounds.txt:sounds fourfall.hsc:table; do
            [ -e "$work/out/$w.0/${f%:*}" ] || [ -e "$work/out/$w.$b/${f%:*}" ] || continue
            cmp -s "$work/out/$w.0/${f%:*}" "$work/out/$w.$b/${f%:*}" || diff+=("${f#*:}")
        done
        grep -q 'entered the queue' "$work/out/$w.$b/stderr" && diff+=("a key late")
        if ((b == 0 && ${#diff[@]} == 0)); then
            SAME[$w.$b]=-
        elif ((${#diff[@]} == 0)); then
            SAME[$w.$b]=same
        else
            SAME[$w.$b]="DIFFERS: ${diff[*]}"
            failed=1
        fi
    done
done

# The timed runs, the builds in turn in each round.
for ((r = 1; r <= runs; r++)); do
    for w in "${WORKLOADS[@]}"; do
        for ((b = 0; b < ${#BIN[@]}; b++)); do
            run "$w" "$b" 0
            TIMES[$w.$b]+="$US "
            if ((RC != 125)); then
                CODE[$w.$b]=$RC
                failed=1
            fi
        done
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
best() { tr ' ' '\n' | grep . | sort -n | head -n 1; }

echo
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $runs timed runs of each;" \
    "runs in $(dirname "$work") ($(stat -f -c %T "$work"))"
echo "speed: REF's median / the build's median; net: the same, each less its own start-up median"
for ((b = 0; b < ${#BIN[@]}; b++)); do
    how="script"
    ((REPLAY[b])) && how="--replay"
    echo "  ${NAME[b]}: ${BIN[b]}${ARGS[b]:+ ${ARGS[b]}} (long session replay: $how)"
done
echo
printf '%-26s %-5s %10s %10s %8s %8s %9s %5s  %s\n' workload build "median s" "best s" speed net \
    "peak KB" exit "last screen, sounds, table vs REF"
for w in "${WORKLOADS[@]}"; do
    ref=$(median <<<"${TIMES[$w.0]}")
    ref_start=$(median <<<"${TIMES[startup.0]}")
    for ((b = 0; b < ${#BIN[@]}; b++)); do
        med=$(median <<<"${TIMES[$w.$b]}")
        start=$(median <<<"${TIMES[startup.$b]}")
        low=$(best <<<"${TIMES[$w.$b]}")
        label=${LABEL[$w]}
        ((b > 0)) && label=
        name=${NAME[b]}
        [ "$w" = replay ] && ((!REPLAY[b])) && name+="*"
        awk -v l="$label" -v n="$name" -v m="$med" -v lo="$low" -v r="$ref" -v k="${MEMORY[$w.$b]}" \
            -v c="${CODE[$w.$b]}" -v s="${SAME[$w.$b]}" -v rs="$ref_start" -v bs="$start" -v w="$w" 'BEGIN {
            net = "-"
            if (w != "startup" && m > bs && r > rs) net = sprintf("%.2fx", (r - rs) / (m - bs))
            printf "%-26s %-5s %10.4f %10.4f %7.2fx %8s %9s %5s  %s\n", l, n, m / 1e6, lo / 1e6, r / m, net, k, c, s }'
    done
done
echo "* no --replay: the key script derived from the recording"
((have_time)) || echo "(peak memory needs /usr/bin/time, Debian package \"time\")"
if ((failed)); then
    echo "headless_speed: a run ended with another exit code than 125, or its outputs differ from REF's" >&2
    for f in "$work"/out/*/stderr; do
        [ -s "$f" ] && echo "  $(basename "$(dirname "$f")"): $(head -n 1 "$f")" >&2
    done
    exit 1
fi
exit 0
