#!/usr/bin/env bash
# The folders of the program form layers, each including only itself and the
# layers below it:
#
#   frame/   the main program and the speed calibration
#   menus/   the menu, the help page, the high scores
#   game/    the pieces, the well, the game loop and its screen
#   ui/      texts, boxes, fields
#   state/   the state the parts share
#   platform/ the services and the backends
#
# Only the two entry points, platform/sdl_main.cpp and platform/headless_main.cpp,
# reach up to frame/. SDL and libpng stay inside platform/, and the program
# above platform/ sees the services only, never the backend seam or a backend's
# own header. tests/ and bench/ stand outside the layers.
#
# Usage: layers_test.sh SOURCE_DIR. Checks the tree, then checks that the
# check itself catches each kind of fault in a small made-up tree.
set -euo pipefail

LAYERS=(platform state ui game menus frame)
ENTRY_POINTS=(platform/sdl_main.cpp platform/headless_main.cpp)
BACKEND_HEADERS=(platform/backend.h platform/headless.h platform/key_map.h platform/presenter.h platform/window.h
    platform/gamepad.h platform/gamepad_window.h)

# Prints one line per fault in the tree at $1; returns 1 when there is any.
check_tree() {
    local root=$1 layer files=()
    for layer in "${LAYERS[@]}"; do
        [ -d "$root/$layer" ] || continue
        while IFS= read -r f; do files+=("$f"); done < <(
            find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort)
    done
    [ ${#files[@]} -eq 0 ] && return 0
    awk -v root="$root/" -v layers="${LAYERS[*]}" -v entries="${ENTRY_POINTS[*]}" \
        -v backends="${BACKEND_HEADERS[*]}" '
        BEGIN {
            n = split(layers, l, " ")
            for (i = 1; i <= n; i++) rank[l[i]] = i
            split(entries, e, " "); for (i in e) entry[e[i]] = 1
            split(backends, b, " "); for (i in b) backend[b[i]] = 1
        }
        /^[ \t]*#[ \t]*include/ {
            rel = substr(FILENAME, length(root) + 1)
            layer = rel; sub(/\/.*/, "", layer)
            line = $0
            sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
            quoted = substr(line, 1, 1) == "\""
            target = substr(line, 2); sub(/[">].*/, "", target)
            if (target ~ /^(SDL\.h|SDL_.*\.h|SDL2\/.*|png\.h|pngconf\.h|pnglibconf\.h)$/) {
                if (layer != "platform") fault(rel ": includes " target "; SDL and libpng stay inside platform/")
                next
            }
            if (!quoted || index(target, "/") == 0) next
            to = target; sub(/\/.*/, "", to)
            if (!(to in rank)) fault(rel ": includes " target ", from a folder that has no place in the layers")
            else if (rank[to] > rank[layer]) {
                if (!((rel in entry) && to == "frame")) fault(rel ": includes " target "; " layer "/ is below " to "/")
            } else if (layer != "platform" && (target in backend))
                fault(rel ": includes " target "; the program sees the services, not the backends")
        }
        function fault(msg) { print msg; bad = 1 }
        END { exit bad }
    ' "${files[@]}"
}

src=${1:?usage: layers_test.sh SOURCE_DIR}
if ! check_tree "$src"; then
    echo "layers_test: the include graph breaks the layers (see above)" >&2
    exit 1
fi
echo "layers_test: the layers hold in $src"

# The check must catch each kind of fault: a made-up tree that holds, and the
# same tree with one fault added.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{platform,state,ui,game,menus,frame}
    printf '#include "clock.h"\n#include "frame/frame.h"\n' >"$work/tree/platform/sdl_main.cpp"
    printf '#include <SDL.h>\n#include "backend.h"\n' >"$work/tree/platform/backend_sdl.cpp"
    printf '#include "state/shared_state.h"\n#include "platform/graphics.h"\n' >"$work/tree/ui/boxes.cpp"
    printf '#include "ui/boxes.h"\n#include "state/shared_state.h"\n' >"$work/tree/game/drawing.cpp"
    printf '#include "game/play_game.h"\n' >"$work/tree/menus/main_menu.cpp"
    printf '#include "menus/main_menu.h"\n#include <cerrno>\n' >"$work/tree/frame/main_program.cpp"
}
make_tree
if ! check_tree "$work/tree" >"$work/out"; then
    cat "$work/out" >&2
    echo "layers_test: the check refuses a tree that holds" >&2
    exit 1
fi
faulty=(
    'game/pieces.cpp|#include <SDL.h>'
    'ui/text.cpp|#include <png.h>'
    'state/shared_state.cpp|#include "ui/texts.h"'
    'game/drawing.h|#include "menus/main_menu.h"'
    'ui/boxes.h|#  include "frame/frame.h"'
    'platform/graphics.cpp|#include "game/pieces.h"'
    'platform/headless.h|#include "frame/frame.h"'
    'menus/high_scores.cpp|#include "platform/backend.h"'
    'game/play_game.cpp|#include "audio/mixer.h"'
)
for fault in "${faulty[@]}"; do
    make_tree
    printf '%s\n' "${fault#*|}" >>"$work/tree/${fault%%|*}"
    if check_tree "$work/tree" >"$work/out"; then
        echo "layers_test: the check misses ${fault%%|*}: ${fault#*|}" >&2
        exit 1
    fi
    grep -q "^${fault%%|*}: " "$work/out" || {
        cat "$work/out" >&2
        echo "layers_test: the fault in ${fault%%|*} is reported against another file" >&2
        exit 1
    }
done
echo "layers_test: the check catches each of ${#faulty[@]} kinds of fault"
