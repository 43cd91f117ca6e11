#!/usr/bin/env bash
# Builds and starts Fourfall (play), builds and runs every test (test), or
# builds the Debian package (deb) or the browser build (web), on Debian 12.
# Installs the Debian packages it is missing first.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
start_dir=$PWD

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev libavformat-dev libavcodec-dev libavutil-dev)
DEB_PACKAGES=(dpkg-dev file binutils xz-utils)
TEST_PACKAGES=(libgtest-dev python3 ffmpeg emscripten chromium chromium-driver python3-selenium xvfb xdotool imagemagick faketime x11-utils binutils clang-format cppcheck
    desktop-file-utils appstream groff man-db lintian "${DEB_PACKAGES[@]}")

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "fourfall.sh: installing Debian packages: ${missing[*]}"
    local run=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            run=(sudo)
        else
            echo "fourfall.sh: these Debian packages are missing: ${missing[*]}" >&2
            echo "fourfall.sh: run this script as root or with sudo, or install them:" >&2
            echo "    apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${run[@]}" apt-get update
    "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The project's own source files, tracked ones when this is a git checkout.
source_files() {
    if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$here" ls-files -- "$@"
    else
        local names=(-false) p
        for p in "$@"; do names+=(-o -name "$p"); done
        (cd "$here" && find . \( -name '.build' -o -name 'build*' \) -prune -o \
            -type f \( "${names[@]}" \) -print | sed 's|^\./||' | sort)
    fi
}

# Layout by the committed .clang-format, and cppcheck with the settings below.
check_style() {
    cd "$here"
    local formatted=()
    mapfile -t formatted < <(source_files '*.cpp' '*.h' '*.inc' | grep -v '^platform/font_art\.inc$')
    # font_art.inc is left out: it draws each glyph as eight string rows, one per line, which
    # clang-format would pack into long lines.
    echo "fourfall.sh: clang-format --dry-run on ${#formatted[@]} files"
    clang-format --dry-run -Werror "${formatted[@]}"
    local checked=()
    mapfile -t checked < <(source_files '*.cpp')
    echo "fourfall.sh: cppcheck on ${#checked[@]} files"
    cppcheck --quiet --error-exitcode=1 -j "$(nproc)" --std=c++20 --language=c++ \
        --enable=warning,style,performance,portability --inline-suppr \
        --suppressions-list=.cppcheck-suppressions \
        --library=googletest --library=sdl --library=posix --library=platform/web/emscripten.cfg \
        -I . -I tests "${checked[@]}"
    cd "$start_dir"
}

# configure_and_build DIR [TARGET] -- [CMAKE OPTION]...
configure_and_build() {
    local dir=$1 target=()
    shift
    if [ "$1" != "--" ]; then target=(--target "$1"); shift; fi
    shift
    cmake -S "$here" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" "${target[@]}"
}

# The package, built as Debian builds its own: the distribution's compiler
# and linker flags, the prefix /usr. Writes fourfall_<version>_<arch>.deb to
# the folder $1 and prints its path.
build_deb() {
    local out=$1
    local dir=$here/.build/deb
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    configure_and_build "$dir" -- -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
        -DFOURFALL_TESTS=OFF -DFOURFALL_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
    rm -rf "$dir/package"
    (cd "$dir" && cpack -G DEB >&2)
    local deb
    deb=$(find "$dir/package" -maxdepth 1 -name 'fourfall_*.deb')
    [ "$out" = "$dir/package" ] || cp "$deb" "$out/"
    echo "$out/$(basename "$deb")"
}

case "${1:-}" in
    play)
        install_missing "${BUILD_PACKAGES[@]}"
        configure_and_build "$here/.build/play" fourfall -- -DCMAKE_BUILD_TYPE=Release \
            -DFOURFALL_TESTS=OFF -DFOURFALL_BENCH=OFF
        cd "$start_dir"  # the score file lives in the directory the game starts in
        exec "$here/.build/play/fourfall"
        ;;
    test)
        install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        check_style
        jobs=$(nproc)
        configure_and_build "$here/.build/test" -- -DFOURFALL_WERROR=ON
        ctest --test-dir "$here/.build/test" --output-on-failure -j "$jobs"
        echo "fourfall.sh: the same tests with AddressSanitizer and UndefinedBehaviorSanitizer"
        configure_and_build "$here/.build/asan" -- -DFOURFALL_WERROR=ON -DFOURFALL_SANITIZE=ON \
            -DCMAKE_BUILD_TYPE=Debug -DFOURFALL_BENCH=OFF
        ctest --test-dir "$here/.build/asan" --output-on-failure -j "$jobs"
        echo "fourfall.sh: the Debian package"
        bash "$here/tests/deb_test.sh" "$(build_deb "$here/.build/deb/package")"
        ;;
    web)
        # g++ and libpng-dev for the site's icons, drawn by a native build of make_icons.
        install_missing emscripten cmake ninja-build g++ libpng-dev
        # Debian's node does not look where Debian puts the modules emcc needs.
        export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
        emcmake cmake -S "$here" -B "$here/.build/web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DFOURFALL_TESTS=OFF -DFOURFALL_BENCH=OFF
        cmake --build "$here/.build/web"
        echo "fourfall.sh: the site is $here/.build/web/site (serve it: cd there; python3 -m http.server)"
        ;;
    deb)
        install_missing "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"
        build_deb "$start_dir"
        ;;
    *)
        echo "usage: ./fourfall.sh play | test | deb | web" >&2
        exit 64
        ;;
esac
