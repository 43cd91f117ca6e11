# Shared by the score benchmarks (score_soak.sh, save_kills.sh): records as
# the score file holds them, and the keys of a game that saves one.

# One record as the file holds it: name, points, the runs' date.
record() {
    local name=$1 points=$2
    printf "\\$(printf %03o "${#name}")"
    printf '%s' "$name"
    head -c $((20 - ${#name})) /dev/zero
    printf "\\$(printf %03o $((points & 255)))\\$(printf %03o $(((points >> 8) & 255)))"
    printf '\010%s' "2024 5 9"
}

# The records of a file (or of standard input), one line of hex each.
records_of() { od -An -v -tx1 -w32 "$@" | tr -d ' '; }

# lay_table FILE: the table every trial starts from, ten records, 1000 down
# to 100 points; table_records holds them, a line of hex each.
lay_table() {
    local i
    : >"$1"
    for i in 1 2 3 4 5 6 7 8 9 10; do record "R$i" $((1100 - 100 * i)) >>"$1"; done
    mapfile -t table_records < <(records_of "$1")
}

# The keys of a game of 130 points that saves under the name given, then
# closes the table and quits. When no name is asked, the name and Enter start
# a game in the menu that Esc ends at once with no points, and the run quits
# all the same.
keys_for() {
    local name=$1 keys="5 Enter Space wait:200 Space wait:200 Esc x wait:1500" i
    for ((i = 0; i < ${#name}; i++)); do keys+=" ${name:i:1}"; done
    echo "$keys Enter q Esc Y wait:1500 Esc Y x"
}

# How many of the records given are missing from the file.
missing_from() {
    local file=$1
    shift
    printf '%s\n' "$@" | { grep -vxF -f <(records_of "$file" 2>/dev/null || true) || true; } | wc -l
}
