#!/usr/bin/env bash
# Builds the browser site with Debian's emscripten into BUILD_DIR/site, for
# the browser tests. Usage: tests/web/build_site.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?usage: build_site.sh SOURCE_DIR BUILD_DIR}
build=${2:?usage: build_site.sh SOURCE_DIR BUILD_DIR}
command -v emcmake >/dev/null || { echo "build_site.sh: emcmake is missing (Debian's emscripten)" >&2; exit 1; }
# Debian's node does not look where Debian puts the modules emcc needs.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFOURFALL_TESTS=OFF -DFOURFALL_BENCH=OFF >/dev/null
cmake --build "$build"
