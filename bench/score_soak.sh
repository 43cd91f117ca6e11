#!/usr/bin/env bash
# The score file under faults: kill -9 while a game saves, a full disk (a
# small tmpfs out of blocks or out of inodes), and several games saving at
# once in one folder. Each part prints its trials and the records lost, which
# must be 0; the script exits 1 when any record was lost.
#
# Usage: bench/score_soak.sh FOURFALL_HEADLESS [KILL_TRIALS [CONCURRENT_TRIALS
#        [INSTANCES [FULL_TRIALS]]]]
#   defaults: 2000 kill trials, 500 concurrent trials of 8 instances, 200
#   trials of each full-disk case. The full-disk part mounts tmpfs and needs
#   root; without root it is skipped with a message. Builds nothing: pass
#   the fourfall-headless of a build. SOAK_DIR names the folder to work in
#   (default: a new folder under TMPDIR or /tmp, removed at the end); a folder
#   on a real disk makes the syncs cost what they cost for a player.
set -euo pipefail

headless=${1:?usage: score_soak.sh FOURFALL_HEADLESS [KILL [CONCURRENT [INSTANCES [FULL]]]]}
kill_trials=${2:-2000}
concurrent_trials=${3:-500}
instances=${4:-8}
full_trials=${5:-200}
[ -x "$headless" ] || { echo "score_soak: $headless is not executable" >&2; exit 64; }
headless=$(cd "$(dirname "$headless")" && pwd)/$(basename "$headless")
if [ "$instances" -gt 10 ]; then
    echo "score_soak: at most 10 instances (the table holds 20, 10 are there)" >&2
    exit 64
fi

work=${SOAK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/fourfall-soak-XXXXXX")}
mkdir -p "$work"
mnt=$work/mnt
cleanup() {
    mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
    [ -z "${SOAK_DIR:-}" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

start='2024-05-09 12:00:00.00'
total_lost=0

. "$(dirname "$0")/score_lib.sh"
table=$work/table
lay_table "$table"

# Files in the folder other than the score file.
others_in() { find "$1" -mindepth 1 -maxdepth 1 ! -name fourfall.hsc ! -name mnt | wc -l; }

now_us() { echo $(($(date +%s%N) / 1000)); }

# --- kill -9 while a game saves -------------------------------------------
part_kill() {
    local dir=$work/kill trial lost=0 before=0 during=0 after=0 temp_left=0 failed=0
    mkdir -p "$dir"
    local keys follow_keys new follow
    keys=$(keys_for K)
    follow_keys=$(keys_for F)
    new=$(record K 130 | records_of)
    follow=$(record F 130 | records_of)
    # A whole run's length, from the median of five, spreads the kills over it.
    local t=() i t0
    for i in 1 2 3 4 5; do
        cp "$table" "$dir/fourfall.hsc"
        t0=$(now_us)
        (cd "$dir" && "$headless" --start "$start" --keys "$keys" >/dev/null)
        t+=($(($(now_us) - t0)))
    done
    local run_us
    run_us=$(printf '%s\n' "${t[@]}" | sort -n | sed -n 3p)
    # The kill time hunts for the moment of the save: later after a kill that
    # came before it, earlier after one that came after it, with a spread.
    local aim_us=$((run_us / 2)) step_us=$((run_us / 50 + 1)) spread_us=$((run_us / 5 + 1))
    for ((trial = 1; trial <= kill_trials; trial++)); do
        rm -f "$dir"/*
        cp "$table" "$dir/fourfall.hsc"
        local delay_us=$((aim_us - spread_us / 2 + (RANDOM * 32768 + RANDOM) % spread_us))
        [ "$delay_us" -ge 0 ] || delay_us=0
        (cd "$dir" && exec "$headless" --start "$start" --keys "$keys" >/dev/null) &
        local pid=$!
        sleep "$(printf '0.%06d' "$delay_us")"
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        # The old table or the new one, whole.
        local m
        m=$(missing_from "$dir/fourfall.hsc" "${table_records[@]}")
        lost=$((lost + m))
        local have
        have=$(records_of "$dir/fourfall.hsc")
        if grep -qx "$new" <<<"$have"; then
            after=$((after + 1))
            aim_us=$((aim_us > step_us ? aim_us - step_us : 0))
        elif [ "$(others_in "$dir")" -gt 0 ]; then
            during=$((during + 1))
        else
            before=$((before + 1))
            aim_us=$((aim_us + step_us))
        fi
        [ "$(wc -l <<<"$have")" -eq 10 ] || [ "$(wc -l <<<"$have")" -eq 11 ] || lost=$((lost + 1))
        # The next game that saves removes what the killed one left.
        if ! (cd "$dir" && "$headless" --start "$start" --keys "$follow_keys" >/dev/null); then
            failed=$((failed + 1))
        fi
        lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${table_records[@]}" "$follow")))
        temp_left=$((temp_left + $(others_in "$dir")))
    done
    echo "kill -9 while saving: $kill_trials trials (a run takes ${run_us} us; kills before the" \
        "save: $before, during it (a temporary file left): $during, after it: $after);" \
        "records lost: $lost; temporary files left after the next save: $temp_left;" \
        "next saves that failed: $failed"
    total_lost=$((total_lost + lost + temp_left + failed))
}

# --- several games saving at once -----------------------------------------
part_concurrent() {
    local dir=$work/concurrent trial lost=0 failed=0 temp_left=0 i
    mkdir -p "$dir"
    local names=() expected=() keys=()
    for ((i = 1; i <= instances; i++)); do
        names+=("C$i")
        expected+=("$(record "C$i" 130 | records_of)")
        keys+=("$(keys_for "C$i")")
    done
    for ((trial = 1; trial <= concurrent_trials; trial++)); do
        rm -f "$dir"/*
        # Every other trial starts with no file at all.
        [ $((trial % 2)) -eq 0 ] && cp "$table" "$dir/fourfall.hsc"
        local pids=()
        for ((i = 0; i < instances; i++)); do
            (cd "$dir" && exec "$headless" --start "$start" --keys "${keys[i]}" >/dev/null) &
            pids+=($!)
        done
        for i in "${pids[@]}"; do wait "$i" || failed=$((failed + 1)); done
        if [ $((trial % 2)) -eq 0 ]; then
            lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${table_records[@]}" "${expected[@]}")))
        else
            lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${expected[@]}")))
        fi
        temp_left=$((temp_left + $(others_in "$dir")))
    done
    echo "$instances games saving at once in one folder: $concurrent_trials trials" \
        "($((concurrent_trials * instances)) records saved, half of the trials into a missing" \
        "file); records lost: $lost; runs that failed: $failed; temporary files left: $temp_left"
    total_lost=$((total_lost + lost + failed + temp_left))
}

# --- a full disk ------------------------------------------------------------
# Mounts a new tmpfs of the given options at $mnt with the table (or none).
fresh_disk() {
    mountpoint -q "$mnt" && umount "$mnt"
    mkdir -p "$mnt"
    mount -t tmpfs -o "$1" tmpfs "$mnt"
    [ "$2" = table ] && cp "$table" "$mnt/fourfall.hsc"
    return 0
}

# Fills the disk's blocks, then frees the number of 4 KiB pages given.
fill_blocks() {
    dd if=/dev/zero of="$mnt/filler" bs=4096 2>/dev/null || true
    [ "$1" -gt 0 ] && truncate -s "-$(($1 * 4096))" "$mnt/filler"
    return 0
}

# Uses up the disk's inodes, then frees the number given.
fill_inodes() {
    local i=0
    while : 2>/dev/null >"$mnt/f$i"; do i=$((i + 1)); done
    for ((j = 0; j < $1; j++)); do rm -f "$mnt/f$j"; done
}

part_full() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "full disk: skipped, mounting a small tmpfs needs root"
        return
    fi
    local keys new
    keys=$(keys_for D)
    new=$(record D 130 | records_of)
    local kind trial lost=0 saved=0 refused=0 silent=0 temp_left=0 wrong=0
    for kind in blocks inodes missing-inodes missing-blocks; do
        for ((trial = 1; trial <= full_trials; trial++)); do
            local free=$((trial % 2))
            case $kind in
                blocks) fresh_disk size=64k,nr_inodes=64 table && fill_blocks "$free" ;;
                inodes) fresh_disk size=1m,nr_inodes=16 table && fill_inodes "$free" ;;
                missing-inodes) fresh_disk size=1m,nr_inodes=16 none && fill_inodes 0 ;;
                missing-blocks) fresh_disk size=64k,nr_inodes=64 none && fill_blocks 0 ;;
            esac
            local out code=0
            out=$(cd "$mnt" && "$headless" --start "$start" --keys "$keys") || code=$?
            if [ "$code" -eq 0 ]; then
                if [ -e "$mnt/fourfall.hsc" ]; then
                    saved=$((saved + 1))
                    # Said nothing, so the record must be there.
                    [ "$(missing_from "$mnt/fourfall.hsc" "$new")" -eq 0 ] || lost=$((lost + 1))
                else
                    silent=$((silent + 1))
                    [ "${kind#missing}" != "$kind" ] || wrong=$((wrong + 1))
                fi
            else
                refused=$((refused + 1))
                case $out in "Runtime error $code: "*) ;; *) wrong=$((wrong + 1)) ;; esac
            fi
            if [ "${kind#missing}" = "$kind" ]; then
                lost=$((lost + $(missing_from "$mnt/fourfall.hsc" "${table_records[@]}")))
            fi
            temp_left=$((temp_left + $(find "$mnt" -name 'fourfall.hsc.*' -o -name '.fourfall.hsc.*' | wc -l)))
        done
    done
    if mountpoint -q "$mnt"; then umount "$mnt"; fi
    echo "full disk: $((4 * full_trials)) trials ($full_trials each: out of blocks, out of" \
        "inodes, out of inodes with no file yet, out of blocks with no file yet; half of the" \
        "first two with room for one more page or file); saved: $saved; refused with the error" \
        "report: $refused; no file made, nothing said: $silent; records lost: $lost;" \
        "temporary files left: $temp_left; other outcomes: $wrong"
    total_lost=$((total_lost + lost + temp_left + wrong))
}

SECONDS=0
part_kill
part_concurrent
part_full
echo "score_soak: ${SECONDS} s in $work; records lost in all: $total_lost"
[ "$total_lost" -eq 0 ]
