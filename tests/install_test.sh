#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every file at its place and no
# other, the desktop entry, metainfo and manual pages passing their checkers,
# the icons at their sizes, and the installed programs answering.
#
# Usage: install_test.sh BUILD_DIR
set -euo pipefail

build=${1:?usage: install_test.sh BUILD_DIR}
id=io.github.fourfall.Fourfall
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || die "install: $(cat "$work/install.log")"

expected="games/fourfall
games/fourfall-headless
share/applications/$id.desktop
share/doc/fourfall/LICENSE
share/doc/fourfall/README.md
share/doc/fourfall/changelog.gz
share/doc/fourfall/copyright
$(for s in 128 16 256 32 48 64; do echo "share/icons/hicolor/${s}x$s/apps/$id.png"; done)
share/man/man6/fourfall-headless.6.gz
share/man/man6/fourfall.6.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
    die "installed files differ:$(diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual"))"
for p in fourfall fourfall-headless; do
    [ -x "$prefix/games/$p" ] || die "games/$p is not executable"
done

# The desktop entry starts the installed game with the player's data folder.
desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || die "desktop-file-validate refuses $desktop"
grep -qx "Exec=$prefix/games/fourfall --xdg-data-dir" "$desktop" || die "Exec line: $(grep ^Exec "$desktop")"
grep -qx "Icon=$id" "$desktop" || die "Icon line: $(grep ^Icon "$desktop")"

metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    die "appstreamcli refuses the metainfo: $(cat "$work/appstream.log")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || die "metainfo names another desktop entry"
grep -q '<project_license>MIT</project_license>' "$metainfo" || die "metainfo names no MIT licence"
[ "$(grep -c '<screenshot' "$metainfo")" = 4 ] || die "metainfo does not list three screenshots"
grep -q 'content_rating type="oars-1.1"' "$metainfo" || die "metainfo has no content rating"

for page in fourfall fourfall-headless; do
    gz=$prefix/share/man/man6/$page.6.gz
    zcat "$gz" >"$work/$page.6"
    groff -ww -z -man "$work/$page.6" 2>"$work/groff.log" || die "groff fails on $page.6"
    [ ! -s "$work/groff.log" ] || die "groff warns on $page.6: $(cat "$work/groff.log")"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$gz" >"$work/$page.txt" 2>"$work/man.log" ||
        die "man fails on $page.6"
    [ ! -s "$work/man.log" ] || die "man warns on $page.6: $(cat "$work/man.log")"
    grep -q -- '--xdg-data-dir' "$work/$page.txt" || die "$page.6 does not tell of --xdg-data-dir"
done
zcat "$prefix/share/doc/fourfall/changelog.gz" | head -n 1 | grep -q '^fourfall (1\.0\.0) ' ||
    die "changelog does not start with version 1.0.0"
grep -q '^License: Expat' "$prefix/share/doc/fourfall/copyright" || die "copyright names no licence"
grep -q '^MIT License' "$prefix/share/doc/fourfall/LICENSE" || die "LICENSE is not the MIT licence"

# Each icon has its size, an alpha channel, a clear corner and an opaque middle.
for s in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${s}x$s/apps/$id.png
    info=$(identify -format '%w %h %[channels]' "$icon")
    [ "$info" = "$s $s srgba" ] || die "icon ${s}x$s reads as '$info'"
    corner=$(convert "$icon" -format '%[fx:int(255*p{0,0}.a)]' info:)
    middle=$(convert "$icon" -format "%[fx:int(255*p{$((s / 2)),$((s / 3))}.a)]" info:)
    [ "$corner" = 0 ] && [ "$middle" = 255 ] || die "icon ${s}x$s: corner alpha $corner, middle alpha $middle"
done

# The installed programs answer from any folder, without a display, and
# write nothing.
mkdir "$work/empty"
for p in fourfall fourfall-headless; do
    out=$(cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/games/$p" --version)
    [ "$out" = "fourfall 1.0.0" ] || die "$p --version says '$out'"
    (cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/games/$p" --help) >"$work/help.txt"
    head -n 1 "$work/help.txt" | grep -q "^usage: $p " || die "$p --help: $(head -n 1 "$work/help.txt")"
done
[ -z "$(ls -A "$work/empty")" ] || die "--version or --help wrote files: $(ls -A "$work/empty")"
echo "install_test: the installed tree is complete and valid"
