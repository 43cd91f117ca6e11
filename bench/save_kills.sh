#!/usr/bin/env bash
# kill -9 during saves: games that end with a name entry are killed at
# random moments around their save, each in a folder with a table of ten
# records and a file of the user's at fourfall.hsc.new. After each kill the
# folder must hold the old table or the new one, whole, and the user's file
# as it was; the next game that saves must keep every record and leave
# nothing but the table and the user's file. With strace on the PATH, a
# second part kills the game at the entry of each system call of its save,
# with unnamed files and with the file system's refusal of them (EOPNOTSUPP
# injected), the next save checked the same way. Prints the trials, the
# records lost and the files left behind; exits 1 when any is not 0.
#
# Usage: bench/save_kills.sh FOURFALL_HEADLESS [TRIALS]
#   default 1000 trials. Builds nothing: pass the fourfall-headless of a
#   build. SAVE_KILLS_DIR names the folder to work in (default: a new
#   folder under /dev/shm, a tmpfs, or under TMPDIR when there is none,
#   removed at the end); a folder on ext4 gives the saves their syncs.
#   SAVE_KILLS_DEBUG=1 names each file a kill left, with its size, on
#   standard error.
set -euo pipefail

headless=${1:?usage: save_kills.sh FOURFALL_HEADLESS [TRIALS]}
trials=${2:-1000}
[ -x "$headless" ] || { echo "save_kills: $headless is not executable" >&2; exit 64; }
headless=$(cd "$(dirname "$headless")" && pwd)/$(basename "$headless")

if [ -n "${SAVE_KILLS_DIR:-}" ]; then
    work=$SAVE_KILLS_DIR
    mkdir -p "$work"
else
    base=/dev/shm
    [ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
    work=$(mktemp -d "$base/fourfall-kills-XXXXXX")
fi
cleanup() { [ -z "${SAVE_KILLS_DIR:-}" ] && rm -rf "$work"; return 0; }
trap cleanup EXIT

start='2024-05-09 12:00:00.00'
user_file="a file of the user's, not the program's"

. "$(dirname "$0")/score_lib.sh"
table=$work/table
lay_table "$table"

keys=$(keys_for K)
follow_keys=$(keys_for F)
new=$(record K 130 | records_of)
follow=$(record F 130 | records_of)

# Entries of the folder other than the table and the user's file.
left_in() { find "$1" -mindepth 1 -maxdepth 1 ! -name fourfall.hsc ! -name fourfall.hsc.new | wc -l; }

# A fresh folder: the table and the user's file.
lay_out() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$table" "$1/fourfall.hsc"
    printf '%s' "$user_file" >"$1/fourfall.hsc.new"
}

lost=0 left_now=0 left_after=0 user_touched=0 failed=0 before=0 after=0 odd=0

# The folder after a kill and after the next save: adds to the counts.
check_folder() {
    local dir=$1 have n
    lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${table_records[@]}")))
    have=$(records_of "$dir/fourfall.hsc")
    n=$(wc -l <<<"$have")
    local saved=0
    if grep -qx "$new" <<<"$have"; then
        saved=1
        after=$((after + 1))
        [ "$n" -eq 11 ] || odd=$((odd + 1))
    else
        before=$((before + 1))
        [ "$n" -eq 10 ] || odd=$((odd + 1))
    fi
    left_now=$((left_now + $(left_in "$dir")))
    [ -z "${SAVE_KILLS_DEBUG:-}" ] || find "$dir" -mindepth 1 ! -name fourfall.hsc ! -name fourfall.hsc.new -printf '%f %s\n' >&2
    if ! (cd "$dir" && "$headless" --start "$start" --keys "$follow_keys" >/dev/null); then
        failed=$((failed + 1))
    fi
    if [ "$saved" -eq 1 ]; then
        lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${table_records[@]}" "$new" "$follow")))
    else
        lost=$((lost + $(missing_from "$dir/fourfall.hsc" "${table_records[@]}" "$follow")))
    fi
    left_after=$((left_after + $(left_in "$dir")))
    [ "$(cat "$dir/fourfall.hsc.new")" = "$user_file" ] || user_touched=$((user_touched + 1))
    return 0
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# --- kill -9 at random moments ---------------------------------------------
part_random() {
    local dir=$work/random t=() i t0 run_us
    for i in 1 2 3 4 5; do
        lay_out "$dir"
        t0=$(now_us)
        (cd "$dir" && "$headless" --start "$start" --keys "$keys" >/dev/null)
        t+=($(($(now_us) - t0)))
    done
    run_us=$(printf '%s\n' "${t[@]}" | sort -n | sed -n 3p)
    # The kill time hunts for the moment of the save: later after a kill
    # that found the old table, earlier after one that found the new one,
    # spread over a fifth of a run around it. read -t sleeps without a new
    # process.
    local aim_us=$((run_us * 9 / 10)) step_us=$((run_us / 50 + 1)) spread_us=$((run_us / 5 + 1))
    local pause
    exec {pause}<> <(:)
    local trial
    for ((trial = 1; trial <= trials; trial++)); do
        lay_out "$dir"
        local delay_us=$((aim_us - spread_us / 2 + (RANDOM * 32768 + RANDOM) % spread_us))
        [ "$delay_us" -ge 0 ] || delay_us=0
        (cd "$dir" && exec "$headless" --start "$start" --keys "$keys" >/dev/null) &
        local pid=$!
        read -r -t "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))" \
            -u "$pause" || true
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        local was_after=$after
        check_folder "$dir"
        if [ "$after" -gt "$was_after" ]; then
            aim_us=$((aim_us > step_us ? aim_us - step_us : 0))
        else
            aim_us=$((aim_us + step_us))
        fi
    done
    exec {pause}<&-
    echo "kill -9 at random moments: $trials trials on $(df --output=fstype "$work" | tail -1) (a run takes $run_us us, kills aimed at about $aim_us us, spread over" \
        "$spread_us us); old table found: $before, new table: $after; records lost: $lost;" \
        "files left after the kill: $left_now, after the next save: $left_after; user's file" \
        "changed: $user_touched; next saves failed: $failed; tables neither old nor new: $odd"
}

# --- kill -9 at each system call of the save --------------------------------
# The system calls of one run, numbered by name ("openat 7": the seventh
# openat), from the listing of the folder that starts the save to the
# folder's sync that ends it.
save_calls() {
    local log=$1
    awk '
        { sub(/^[0-9]+ +/, ""); name = $0; sub(/\(.*/, "", name); count[name]++ }
        /^openat\(AT_FDCWD, "\.", O_RDONLY\|O_NONBLOCK\|O_CLOEXEC\|O_DIRECTORY\)/ { from = NR; n = 0 }
        from { calls[++n] = name " " count[name] }
        END { for (i = 1; i <= n; i++) print calls[i] }
    ' "$log" | awk '{ print } /^fsync / { if (++s == 2) exit }'
}

part_calls() {
    if ! command -v strace >/dev/null; then
        echo "kill -9 at each system call: skipped, no strace"
        return
    fi
    local dir=$work/calls mode log=$work/trace kills=0
    local was_lost=$lost was_now=$left_now was_after=$left_after was_touched=$user_touched
    local was_failed=$failed was_odd=$odd
    before=0 after=0
    for mode in unnamed named; do
        # Where the file system has no unnamed files, its open of one fails
        # with EOPNOTSUPP: strace makes that open (the first with O_TMPFILE)
        # fail so.
        local refuse=()
        lay_out "$dir"
        (cd "$dir" && strace -f -o "$log" -e trace=all "$headless" --start "$start" \
            --keys "$keys" >/dev/null)
        if [ "$mode" = named ]; then
            local nth
            nth=$(grep -n '^[0-9]* *openat(' "$log" | awk -F: '/O_TMPFILE/ { print NR; exit }')
            refuse=(-e "inject=openat:error=EOPNOTSUPP:when=$nth")
            lay_out "$dir"
            (cd "$dir" && strace -f -o "$log" -e trace=all "${refuse[@]}" "$headless" \
                --start "$start" --keys "$keys" >/dev/null)
        fi
        local name nth_call
        while read -r name nth_call; do
            # strace takes one injection for each call: the refused open
            # stays as it is.
            [ "$mode" = named ] && [ "$name" = openat ] && continue
            lay_out "$dir"
            # The shell's word on the killed job goes too.
            { (cd "$dir" && exec strace -f -o /dev/null "${refuse[@]}" \
                -e "inject=$name:signal=SIGKILL:when=$nth_call" "$headless" --start "$start" \
                --keys "$keys" >/dev/null 2>&1); } 2>/dev/null || true
            kills=$((kills + 1))
            check_folder "$dir"
        done < <(save_calls "$log")
    done
    echo "kill -9 at each system call of the save: $kills kills (unnamed files, and named ones" \
        "where the open of an unnamed file fails); old table found: $before, new table: $after;" \
        "records lost: $((lost - was_lost)); files left after the kill: $((left_now - was_now))," \
        "after the next save: $((left_after - was_after)); user's file changed:" \
        "$((user_touched - was_touched)); next saves failed: $((failed - was_failed));" \
        "tables neither old nor new: $((odd - was_odd))"
}

SECONDS=0
part_random
part_calls
echo "save_kills: ${SECONDS} s in $work; records lost: $lost; files left after the next save:" \
    "$left_after; user's files changed: $user_touched; failed: $failed; odd tables: $odd"
[ $((lost + left_after + user_touched + failed + odd)) -eq 0 ]
