#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time each and prints their figures:
# executions, speed, coverage (cov: edges, ft: features), corpus growth and
# findings. Usage: bench/fuzz.sh [TARGET...] [SECONDS]
#   TARGET  score_file, key_script, recording, or all (the default)
#   SECONDS how long each target runs (default 60)
# Needs clang++-14 and libFuzzer (Debian: apt-get install clang-14
# libclang-rt-14-dev). Builds in .build/fuzz; the corpus each run grows is
# .build/fuzz/corpus/TARGET (seeded from tests/fuzz/corpus/TARGET), and inputs
# that fail land in .build/fuzz/findings/TARGET. Afterwards the corpus is run
# once more through a build with clang's source coverage (.build/fuzz-cov),
# and the line and branch coverage of the sources the target aims at is
# printed (llvm-cov-14, llvm-profdata-14, from clang-14's llvm-14 package).
# Extra libFuzzer options can be given in FUZZ_FLAGS, for instance
# FUZZ_FLAGS="-jobs=4 -workers=4".
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/.build/fuzz
all=(score_file key_script recording)

targets=()
seconds=60
for arg in "$@"; do
    case "$arg" in
        all) targets+=("${all[@]}") ;;
        score_file | key_script | recording) targets+=("$arg") ;;
        *[!0-9]* | '')
            echo "usage: bench/fuzz.sh [score_file | key_script | recording | all]... [SECONDS]" >&2
            exit 64
            ;;
        *) seconds=$arg ;;
    esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

cxx=${CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "bench/fuzz.sh: $cxx not found; on Debian: apt-get install clang-14 libclang-rt-14-dev" >&2
    exit 1
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
    echo "bench/fuzz.sh: $cxx cannot link libFuzzer; on Debian: apt-get install libclang-rt-14-dev" >&2
    exit 1
fi

for tool in llvm-profdata-14 llvm-cov-14; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "bench/fuzz.sh: $tool not found; on Debian: apt-get install llvm-14 (clang-14 brings it)" >&2
        exit 1
    fi
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFOURFALL_FUZZ=ON -DFOURFALL_TESTS=OFF -DFOURFALL_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
cov_build=$here/.build/fuzz-cov
cmake -S "$here" -B "$cov_build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DFOURFALL_BENCH=OFF >/dev/null
runners=()
for t in "${targets[@]}"; do runners+=("fuzz_${t}_corpus"); done
cmake --build "$cov_build" --target "${runners[@]}" >/dev/null

# The sources each target aims at, for the coverage figures.
aims() {
    case "$1" in
        score_file) echo menus/high_scores.cpp platform/files.cpp ui/text_field.cpp ;;
        key_script) echo platform/headless/backend.cpp platform/keyboard.cpp ;;
        recording) echo platform/recording_reader.cpp platform/recording_writer.cpp platform/key_names.cpp ;;
    esac
}

# The score file target writes a file each run (and syncs it): keep its
# folders in memory where the machine allows.
tmp_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp_base=/dev/shm
for t in "${targets[@]}"; do
    corpus=$build/corpus/$t
    findings=$build/findings/$t
    mkdir -p "$corpus" "$findings"
    cp -n "$here/tests/fuzz/corpus/$t/"* "$corpus/" 2>/dev/null || true
    before=$(find "$corpus" -type f | wc -l)
    found_before=$(find "$findings" -type f | wc -l)
    work=$(mktemp -d "$tmp_base/fourfall-fuzz-run-XXXXXX")
    log=$build/$t.log
    echo "bench/fuzz.sh: $t for $seconds s (log $log)"
    set +e
    # shellcheck disable=SC2086
    (cd "$work" && TMPDIR=$work "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" \
        -max_len=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
        ${FUZZ_FLAGS:-} "$corpus") >"$log" 2>&1
    status=$?
    set -e
    rm -rf "$work"
    after=$(find "$corpus" -type f | wc -l)
    found=$(($(find "$findings" -type f | wc -l) - found_before))
    done_line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    cov=$(echo "$done_line" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$done_line" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    echo "$t: ${seconds} s, ${execs:-?} executions (${speed:-?}/s), cov ${cov:-?}, ft ${ft:-?}," \
        "corpus $before -> $after, peak RSS ${rss:-?} MB, findings $found, libFuzzer exit $status"
    # Line and branch coverage of the aimed-at sources over the corpus as it is now.
    runner=$cov_build/tests/fuzz/fuzz_${t}_corpus
    profile=$build/$t.profraw
    cov_tmp=$(mktemp -d "$tmp_base/fourfall-fuzz-cov-XXXXXX")
    TMPDIR=$cov_tmp LLVM_PROFILE_FILE=$profile "$runner" "$corpus" >/dev/null 2>&1 || true
    rm -rf "$cov_tmp"
    llvm-profdata-14 merge -sparse "$profile" -o "$build/$t.profdata"
    (cd "$here" && llvm-cov-14 report "$runner" -instr-profile="$build/$t.profdata" \
        $(aims "$t")) | awk -v t="$t" '
        /^(Filename|---)/ { next }
        NF >= 13 { printf "  %s: lines %s of %s (%s), branches %s of %s (%s)\n", $1,
                   $8 - $9, $8, $10, $11 - $12, $11, $13 }'
    if [ "$found" -gt 0 ] || [ "$status" -ne 0 ]; then
        grep -E 'fuzz: |ERROR: |SUMMARY: ' "$log" | head -n 5 || true
        echo "  failing inputs: $findings"
    fi
done
