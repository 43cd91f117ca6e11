#!/usr/bin/env bash
# A whole session in a real window: the menu, a game, the name entry, the
# table, the help page and the quit question match the headless runner's
# pictures of the same session pixel for pixel, and both leave the same
# score file.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"

# Both start at the same date and time: the table shows the date, and the
# menu the speed measured at start-up.
mkdir "$WORK/headless"
(cd "$WORK/headless" && "$HEADLESS" --start "$START.00" --keys \
    "5 shot:menu.png Enter Space wait:1000 Esc shot:final.png x wait:1500 shot:entry0.png
     A n n shot:entry.png Enter shot:table.png Esc shot:menu2.png L shot:table2.png Esc
     I shot:help.png x Esc shot:quit.png Y shot:closing.png x") ||
    die "the headless run failed"

H=$WORK/headless
start_x
start_game
send_keys 5
expect_screen "$H/menu.png"
# One piece dropped from the top: the game's score does not depend on timing
# as long as Escape comes after the landing and long before a second one.
send_keys Return space
sleep 1
send_keys Escape
sleep 0.3
send_keys x
expect_screen "$H/entry0.png"
send_keys A n n
expect_screen "$H/entry.png"
send_keys Return
expect_screen "$H/table.png"
send_keys Escape
expect_screen "$H/menu2.png"
send_keys l
expect_screen "$H/table2.png"
send_keys Escape
sleep 0.3
send_keys i
expect_screen "$H/help.png"
send_keys x
sleep 0.3
send_keys Escape
expect_screen "$H/quit.png"
send_keys y
expect_screen "$H/closing.png"
send_keys x
expect_exit 0
cmp -s "$WORK/fourfall.hsc" "$H/fourfall.hsc" || die "the score files differ"
echo "window menu test passed"
