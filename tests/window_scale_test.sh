#!/usr/bin/env bash
# The window's size and scaling on a real X server: it opens at the largest
# whole multiple of 640 x 480 that fits the screen (1 x on 1024 x 768, 2 x on
# 1920 x 1080), cannot be made smaller than 640 x 480, fills any other size
# with the 4:3 picture scaled sharply between black bars, and with
# --integer-scale or Scroll Lock uses whole multiples only.
set -u
GAME=$(realpath "$1")
HEADLESS=$(realpath "$2")
. "$(dirname "$0")/window_lib.sh"
command -v xprop >/dev/null || die "xprop is missing (install x11-utils)"

(cd "$WORK" && "$HEADLESS" --start "$START.00" --keys "wait:3000 shot:first.png Esc y x") ||
    die "the headless run failed"
convert "$WORK/first.png" -scale 200% "$WORK/first2.png"

size_is() { [ "$(xdotool getwindowgeometry "$WID" | awk '/Geometry/ { print $2 }')" = "$1" ]; }
# Sizes the window, moved to the screen's corner so that all of it is seen.
resize() {
    xdotool windowmove "$WID" 0 0
    xdotool windowsize "$WID" "$1" "$2"
    wait_for size_is "$1x$2" || die "the window did not take the size $1x$2"
}
# Waits until the window's rectangle x,y,w,h shows exactly $5.
expect_area() {
    local x=$1 y=$2 w=$3 h=$4 want=$5 diff= end=$((SECONDS + HANG))
    while :; do
        import -window "$WID" "png:$WORK/window.png" 2>/dev/null
        convert "$WORK/window.png" -crop "${w}x${h}+$x+$y" +repage "$WORK/area.png"
        diff=$(compare -metric AE "$WORK/area.png" "$want" null: 2>&1)
        [ "$diff" = 0 ] && return 0
        [ "$SECONDS" -lt "$end" ] || break
        sleep 0.1
    done
    die "the window's ${w}x${h}+$x+$y differs from $(basename "$want") in $diff pixels"
}
# True when the window's rectangle outside x,y,w,h is black.
bars_black() {
    local x=$1 y=$2 w=$3 h=$4
    import -window "$WID" "png:$WORK/bars.png" 2>/dev/null
    [ "$(convert "$WORK/bars.png" -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
        -format '%[fx:maxima.r + maxima.g + maxima.b > 0 ? 1 : 0]' info:)" = 0 ]
}
expect_bars() { wait_for bars_black "$@" || die "the bars around ${3}x${4}+$1+$2 are not black"; }

# 1024 x 768: 640 x 480 exactly as the headless runner draws it.
start_x
start_game
size_is 640x480 || die "on 1024x768 the window opened at $(xdotool getwindowgeometry "$WID" | awk '/Geometry/ { print $2 }')"
expect_screen "$WORK/first.png"
xprop -id "$WID" WM_NORMAL_HINTS | grep -q 'minimum size: 640 by 480' ||
    die "the window does not ask for a minimum size of 640 x 480"
kill "$GAMEPID"
wait "$GAMEPID" 2>/dev/null
GAMEPID=
kill "$XPID"
wait "$XPID" 2>/dev/null
XPID=

XVFB_SCREEN=1920x1080 start_x
start_game
size_is 1280x960 || die "on 1920x1080 the window opened at $(xdotool getwindowgeometry "$WID" | awk '/Geometry/ { print $2 }')"
expect_screen "$WORK/first2.png"

# 1920 x 1080, as in fullscreen: 1440 x 1080 in the middle. A picture pixel
# (x, y) covers window pixel (240 + ceil(2.25 x), ceil(2.25 y)) whole.
resize 1920 1080
expect_bars 240 0 1440 1080
import -window "$WID" "png:$WORK/window.png" 2>/dev/null
checked=0
for y in 0 7 8 20 31 100 161 240 333 401 479; do
    for x in 0 9 10 64 99 160 319 320 475 555 639; do
        wx=$((240 + (x * 9 + 3) / 4)) wy=$(((y * 9 + 3) / 4))
        want=$(convert "$WORK/first.png" -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
        got=$(convert "$WORK/window.png" -crop "1x1+$wx+$wy" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
        [ "$got" = "$want" ] || die "window pixel $wx,$wy is $got, not $want of picture pixel $x,$y"
        checked=$((checked + 1))
    done
done
echo "checked $checked pixels of the sharp scale at 1920x1080"

# Scroll Lock: whole multiples only, 2 x in the middle of 1920 x 1080.
xdotool key Scroll_Lock
expect_area 320 60 1280 960 "$WORK/first2.png"
expect_bars 320 60 1280 960
xdotool key Scroll_Lock
resize 1000 900  # sharp again: 1000 x 750, rows 75..824
expect_bars 0 75 1000 750
kill "$GAMEPID"
wait "$GAMEPID" 2>/dev/null
GAMEPID=

# --integer-scale from the start: a window of 1400 x 1000 shows 2 x, centred.
start_game --integer-scale
resize 1400 1000
expect_area 60 20 1280 960 "$WORK/first2.png"
expect_bars 60 20 1280 960
resize 1000 900  # 1 x between wide bars
expect_area 180 210 640 480 "$WORK/first.png"
expect_bars 180 210 640 480
echo "window scale test passed"
