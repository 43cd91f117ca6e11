# shellcheck shell=bash
# The workloads of bench/headless_speed.sh, sourced by it: key plans as
# lines of "WAIT_MS TOKEN" (the wait before the token), turned into the
# runner's key scripts and into a recording.

# The key script of lines "WAIT_MS TOKEN" on standard input.
plan_to_script() {
    awk '{ if ($1 > 0) printf "wait:%d ", $1; print $2 }'
}

# Every plan ends on the table after its eighth game, where the runner,
# out of keys while the program waits for one, ends with 125.

# Eight keyless games at level 1, each played out to the top, then the final
# score, a key, the name entry, the table and back to the menu. The wait
# after Enter outlasts any keyless game at level 1 (about 90 s).
plan_keyless() {
    local g
    for ((g = 1; g <= 8; g++)); do
        ((g > 1)) && echo "0 q"
        printf '%s\n' "0 Enter" "300000 x" "1500 A" "0 n" "0 n" "0 Enter"
    done
}

# Eight name entries, each waiting 60 s of virtual time before each of its
# three letters and before Enter: 32 waits in all, so that start-up is a
# small part of the run. A short game of two drops ended by Esc earns the
# place; the entry starts 1 s after the key that ends the final score.
plan_name_waits() {
    local g
    for ((g = 1; g <= 8; g++)); do
        ((g > 1)) && echo "0 q"
        printf '%s\n' "0 Enter" "0 Space" "200 Space" "200 Esc" "0 x" "61000 A" "60000 n" "60000 n" \
            "60000 Enter"
    done
}

# A long session with sound on: eight games at level 1 of ten pieces,
# each turned, moved and dropped after 6 s of moves to and fro (a key every
# 400 ms), each game ended by Esc, named and shown in the table.
plan_session() {
    local g p k r s n key back
    echo "1500 S"
    for ((g = 1; g <= 8; g++)); do
        ((g > 1)) && echo "2000 q"
        echo "1000 Enter"
        for ((p = 0; p < 10; p++)); do
            r=$(((p + g) % 4)) s=$(((p * 3 + g) % 9 - 4))
            key=7 back=9
            ((s > 0)) && key=9 back=7
            for ((k = 0; k < r; k++)); do echo "400 8"; done
            for ((k = 0; k < ${s#-}; k++)); do echo "400 $key"; done
            n=$((14 - r - ${s#-}))
            for ((k = 0; k < n; k++)); do ((k % 2)) && echo "400 $key" || echo "400 $back"; done
            echo "400 Space"
        done
        echo "800 Esc"
        echo "1000 x"
        echo "1500 P"
        echo "300 $g"
        echo "300 Enter"
    done
}

# The recording's first lines; its keys start on line kRecordingHead + 1.
kRecordingHead=4

# write_recording OUT TIMES_US...: the session's keys (KEYS, an array) at the
# given virtual microseconds.
write_recording() {
    local out=$1 i
    shift
    {
        echo "fourfall recording 1"
        echo "# bench/headless_speed.sh: a long session, each key where the replay meets it"
        echo "start 2000-01-01 12:00:00.000000"
        echo "table none"
        for ((i = 0; i < ${#KEYS[@]}; i++)); do
            printf 'key %d.%06d %s\n' $(($1 / 1000000)) $(($1 % 1000000)) "${KEYS[i]}"
            shift
        done
    } >"$out"
}

# make_recording HEADLESS PLAN OUT: the recording of the key plan in file
# PLAN, each key stamped at the virtual time at which the key script of the
# plan types it, as a window recording stamps each key at the poll that took
# it in. Each key starts at its script time (the time of the key before plus
# its wait); the replay's --check-times names the first key that came in
# later, at the next poll, and the key and all after it move by that much,
# until every key is met. HEADLESS must have --replay. Prints the rounds.
make_recording() {
    local headless=$1 plan=$2 out=$3 waits=() t=() i late line us rounds=0 dir rc
    mapfile -t KEYS < <(awk '{ print $2 }' "$plan")
    mapfile -t waits < <(awk '{ print $1 }' "$plan")
    local now=0
    for ((i = 0; i < ${#waits[@]}; i++)); do
        now=$((now + waits[i] * 1000))
        t[i]=$now
    done
    dir=$(mktemp -d "${TMPDIR:-/tmp}/fourfall-rec-XXXXXX")
    for (( ; ; )); do
        write_recording "$out" "${t[@]}"
        (cd "$dir" && exec "$headless" --replay "$out" --check-times >/dev/null 2>"$dir/stderr")
        rc=$?
        # The session ends on the table, waiting for a key.
        if ((rc != 125)); then
            echo "make_recording: the replay ended with $rc: $(head -n 1 "$dir/stderr")" >&2
            rm -rf "$dir"
            return 1
        fi
        late=$(grep 'entered the queue' "$dir/stderr")
        [ -z "$late" ] && break
        rounds=$((rounds + 1))
        line=$(sed -n 's/.* line \([0-9]*\): the key entered the queue \([0-9]*\) us after.*/\1/p' <<<"$late")
        us=$(sed -n 's/.* line \([0-9]*\): the key entered the queue \([0-9]*\) us after.*/\2/p' <<<"$late")
        if [ -z "$line" ] || [ -z "$us" ] || ((rounds > ${#KEYS[@]})); then
            echo "make_recording: cannot read \"$late\"" >&2
            rm -rf "$dir"
            return 1
        fi
        for ((i = line - kRecordingHead - 1; i < ${#t[@]}; i++)); do t[i]=$((t[i] + us)); done
    done
    rm -rf "$dir"
    echo "$rounds"
}

# The key plan of a recording (on standard input) for a runner without
# --replay: each wait is the whole milliseconds from the key before (from 0
# for the first key), rounded down. A script token comes in at the first
# poll at or after the time the token before it came in plus its wait, so a
# key gets its recorded time exactly when that time is the first poll at or
# after such a whole millisecond, as every key of make_recording's is. Any
# other key (a window recording's) comes in up to a millisecond early, and
# the keys after it with it.
recording_to_plan() {
    awk '$1 == "key" {
        split($2, s, ".")
        us = s[1] * 1000000 + substr(s[2] "000000", 1, 6)
        printf "%d %s\n", int((us - last) / 1000), $3
        last = us
    }'
}
