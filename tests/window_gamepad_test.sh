#!/usr/bin/env bash
# Gamepads, through the test hook FOURFALL_TEST_GAMEPAD (SDL's virtual
# gamepad, pressed at given times; docs/platform.md):
# - a gamepad alone plays a session with --record: the menu's keys, the help
#   page, a game with moves and drops, the name entry with the name button,
#   up to the high-score table; every button types its keystroke into the
#   recording, and the recording replays headless to the window's score file
#   and its last picture;
# - plugged in and out during a game, with two at once: a held direction
#   repeats until its gamepad goes, the other gamepad still types, and the
#   quit question and the closing screen answer the gamepad.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

# What each button types, as the recording names keystrokes.
declare -A TYPES=(
    [dpleft]=7 [dpright]=9 [dpdown]=4 [dpup]=8 [a]=Space [b]=Backspace [x]=1 [y]=6
    [leftshoulder]=- [rightshoulder]=+ [lefttrigger]=L [righttrigger]=S
    [back]=Esc [start]=Enter [leftstick]=I
)
# The name button types the login name as the name entry takes it.
NAME=$(id -un | tr -cd 'A-Za-z0-9 ' | cut -c1-15)
[ -n "$NAME" ] || die "the login name has no character the name entry takes"
name_keys() { local i; for ((i = 0; i < ${#NAME}; i++)); do
    c=${NAME:i:1}; [ "$c" = " " ] && echo Space || echo "$c"; done; }

# The recording's keystrokes, one a line.
recorded_keys() { awk '$1 == "key" { print $3 }' "$1"; }

# Waits until the window's picture stands still (two looks a second apart
# agree) and keeps it in $1.
settled_picture() {
    local end=$((SECONDS + HANG))
    timeout 10 import -window "$WID" "png:$1"
    while :; do
        sleep 1
        timeout 10 import -window "$WID" "png:$WORK/again.png"
        [ "$(compare -metric AE "$1" "$WORK/again.png" null: 2>&1)" = 0 ] && return 0
        [ "$SECONDS" -lt "$end" ] || die "the window's picture does not settle"
        cp "$WORK/again.png" "$1"
    done
}

start_x

# --- A session played with the gamepad alone, to the table -------------------
# Menu: style up, up, down; level 4, then 1; the help page and a key; the
# table (none yet: nothing shown); a game. Five pieces moved and dropped,
# the preview, a level up, the next kind; Back ends the game. The final score
# box and a key; the name entry: the name, a 1 and its erasure, Enter.
script="500:attach
    4000:rightshoulder 4300:rightshoulder 4600:leftshoulder 4900:dpdown 5200:x
    5500:leftstick 6500:b 7000:lefttrigger 7500:start
    8500:dpleft 8800:a  9500:dpright 9800:dpright 10100:a  10800:dpup 11100:x 11400:a
    12100:y 12400:lefttrigger 12700:dpdown 13000:a  13700:a  14500:back
    15500:b  18000:rightstick 18500:x 19000:b 19500:start"
want=()
for word in $script; do
    button=${word#*:}
    case $button in
        attach) ;;
        rightstick) while read -r k; do want+=("$k"); done < <(name_keys) ;;
        *) want+=("${TYPES[$button]}") ;;
    esac
done
FOURFALL_TEST_GAMEPAD=$script start_game --record "$WORK/session.rec"
# The table shows once the name's Enter is in the recording.
table_shown() { [ "$(recorded_keys "$WORK/session.rec" | grep -c '^Enter$')" -ge 2 ]; }
wait_for table_shown || die "the gamepad's session did not reach the end of the name entry"
settled_picture "$WORK/window-table.png"
kill -TERM "$GAMEPID"
expect_exit 0
got=$(recorded_keys "$WORK/session.rec")
[ "$got" = "$(printf '%s\n' "${want[@]}")" ] ||
    die "the gamepad typed other keystrokes: $(echo $got), expected ${want[*]}"
[ -s "$WORK/fourfall.hsc" ] || die "the gamepad's game left no score file"
grep -aq "$NAME" "$WORK/fourfall.hsc" || die "the score file does not hold the name $NAME"

mkdir "$WORK/replay"
(cd "$WORK/replay" && "$HEADLESS" --replay ../session.rec --table-out table.hsc \
    --shot last.png --check-times 2>err.txt)
code=$?
[ "$code" = 0 ] || die "the replay ended with $code: $(cat "$WORK/replay/err.txt")"
[ ! -s "$WORK/replay/err.txt" ] || die "$(cat "$WORK/replay/err.txt")"
cmp -s "$WORK/replay/table.hsc" "$WORK/fourfall.hsc" || die "the replay's score file differs from the window's"
compare -metric AE "$WORK/replay/last.png" "$WORK/window-table.png" null: 2>/dev/null ||
    die "the replay's last picture differs from the window's table"

# --- Plugged in and out during a game ---------------------------------------
# No score file: a game without points shows no table. The first gamepad
# starts the game and goes; a second comes and holds Left, and goes while it
# is held: its repeats end with it. Then two at once: the newer presses Up
# and goes, the older presses X, and Back ends the game; after the final
# score box, Back twice quits and Start closes the closing screen.
rm -f "$WORK/fourfall.hsc"
script="300:attach 4000:start 5000:detach
    6000:attach 6500:dpleft+ 7500:detach
    9000:attach 9300:attach 9600:dpup 9900:detach 10200:x 10500:back
    11500:b 13000:back 13500:back 14500:start"
FOURFALL_TEST_GAMEPAD=$script start_game --record "$WORK/plug.rec"
expect_exit 0
got=$(recorded_keys "$WORK/plug.rec" | uniq -c | awk '{ print ($2 == "7" ? "7s" : $1 " " $2) }')
want="1 Enter
7s
1 8
1 1
1 Esc
1 Backspace
2 Esc
1 Enter"
[ "$got" = "$want" ] || die "plugging in and out typed other keystrokes: $(echo $got)"
# Held for 1 s: the first 7, then repeats after 0.4 s every 50 ms (13 in all),
# and none once its gamepad went (the game goes on for 3 s more).
sevens=$(recorded_keys "$WORK/plug.rec" | grep -c '^7$')
[ "$sevens" -ge 4 ] || die "a held Left typed $sevens times in 1 s"
[ "$sevens" -le 30 ] || die "a held Left typed $sevens times in 1 s: it went on after its gamepad went"
"$HEADLESS" --replay "$WORK/plug.rec" --check-times 2>"$WORK/plug-err.txt"
code=$?
[ "$code" = 0 ] || die "the replay of the plugging ended with $code: $(cat "$WORK/plug-err.txt")"

# --- The name kept in the window's settings file -----------------------------
# It wins over the login name; the name entry's rules still apply to it.
mkdir -p "$XDG_CONFIG_HOME/fourfall"
printf 'name Zo-e 7\n' >"$XDG_CONFIG_HOME/fourfall/settings"
FOURFALL_TEST_GAMEPAD="300:attach 3000:rightstick" start_game --record "$WORK/name.rec"
kept_name_typed() { [ "$(recorded_keys "$WORK/name.rec" | wc -l)" -ge 4 ]; }
wait_for kept_name_typed || die "the name button typed nothing"
kill -TERM "$GAMEPID"
expect_exit 0
got=$(recorded_keys "$WORK/name.rec")
[ "$got" = "$(printf 'Z\no\ne\nSpace\n7')" ] || die "the name button typed $(echo $got), not the kept name"
echo "window gamepad test passed"
