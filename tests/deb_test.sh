#!/usr/bin/env bash
# The Debian package: its control fields, its files, lintian with no error,
# and the programs and the desktop entry as they would be installed.
#
# Usage: deb_test.sh PACKAGE.deb
set -euo pipefail

deb=${1:?usage: deb_test.sh PACKAGE.deb}
id=io.github.fourfall.Fourfall
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { echo "FAIL: $*" >&2; exit 1; }

[ "$(basename "$deb")" = "fourfall_1.0.0_$(dpkg --print-architecture).deb" ] || die "package named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = fourfall ] || die "Package: $(field Package)"
[ "$(field Version)" = 1.0.0 ] || die "Version: $(field Version)"
[ "$(field Section)" = games ] || die "Section: $(field Section)"
# Depends comes from the programs' libraries.
depends=$(field Depends)
for lib in libc6 libsdl2-2.0-0 libpng16-16 zlib1g libstdc++6; do
    [[ ", $depends," == *", $lib ("* ]] || die "Depends lacks $lib: $depends"
done

expected="./usr/games/fourfall
./usr/games/fourfall-headless
./usr/share/applications/$id.desktop
./usr/share/doc/fourfall/LICENSE
./usr/share/doc/fourfall/README.md
./usr/share/doc/fourfall/changelog.gz
./usr/share/doc/fourfall/copyright
$(for s in 128 16 256 32 48 64; do echo "./usr/share/icons/hicolor/${s}x$s/apps/$id.png"; done)
./usr/share/man/man6/fourfall-headless.6.gz
./usr/share/man/man6/fourfall.6.gz
./usr/share/metainfo/$id.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[ "$actual" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
    die "package files differ:$(diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual"))"
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || die "files owned by $owners"

dpkg-deb -x "$deb" "$work/root"
grep -qx "Exec=/usr/games/fourfall --xdg-data-dir" "$work/root/usr/share/applications/$id.desktop" ||
    die "Exec line: $(grep ^Exec "$work/root/usr/share/applications/$id.desktop")"
for p in fourfall fourfall-headless; do
    out=$(env -u DISPLAY "$work/root/usr/games/$p" --version)
    [ "$out" = "fourfall 1.0.0" ] || die "$p --version says '$out'"
done

# Errors fail; warnings and notes are shown.
code=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || code=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$code" = 0 ] || die "lintian reports errors (exit code $code)"
echo "deb_test: $(basename "$deb") holds what it should; lintian reports no error"
