#!/usr/bin/env bash
# The folders of the program form layers, each including only itself and the
# layers below it:
#
#   frame/   the main program and the speed calibration
#   menus/   the menu, the help page, the high scores
#   game/    the pieces, the well, the game loop and its screen
#   ui/      texts, boxes, fields
#   state/   the state the parts share
#   platform/ the services all programs share, the backend seam (backend.h)
#            and, each in a folder of its own, the backends: platform/window/
#            and platform/headless/, platform/web/
#
# Only the backends' entry points, platform/window/main.cpp,
# platform/headless/main.cpp and platform/web/main.cpp, reach up to frame/. A
# backend's folder includes the shared services, the seam and its own files,
# never another backend's; the shared services include no backend's folder. SDL
# stays inside platform/window/, libpng inside platform/headless/, zlib inside
# platform/ and FFmpeg's headers inside the headless runner's video files
# (platform/headless/video*.cpp). The program above platform/ sees the services
# only, never the seam, the presenter or a backend's folder. The pacing machine
# (platform/pacing*.cpp, with the replay's viewer, platform/replay_viewer.cpp)
# runs the backends that keep to a wall clock: only they and the machine
# include its host interface (pacing_host.h), only the machine its parts
# (pacing_parts.h),
# and the headless folder none of it. The machine and the speaker's synth
# (square_wave) include no backend. tests/ and bench/ stand outside the layers.
#
# Usage: layers_test.sh SOURCE_DIR. Checks the tree, then checks that the
# check itself catches each kind of fault in a small made-up tree.
set -euo pipefail

LAYERS=(platform state ui game menus frame)
ENTRY_POINTS=(platform/window/main.cpp platform/headless/main.cpp platform/web/main.cpp)
# The folders of the backends inside platform/, and the headers in platform/
# itself that only the backends include.
BACKEND_FOLDERS=(window headless web)
BACKEND_HEADERS=(platform/backend.h platform/presenter.h platform/pacing.h platform/pacing_host.h
    platform/pacing_parts.h platform/square_wave.h platform/replay_viewer.h)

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
        -v backends="${BACKEND_HEADERS[*]}" -v folders="${BACKEND_FOLDERS[*]}" '
        BEGIN {
            n = split(layers, l, " ")
            for (i = 1; i <= n; i++) rank[l[i]] = i
            split(entries, e, " "); for (i in e) entry[e[i]] = 1
            split(backends, b, " "); for (i in b) backend[b[i]] = 1
            split(folders, f, " "); for (i in f) folder[f[i]] = 1
        }
        /^[ \t]*#[ \t]*include/ {
            rel = substr(FILENAME, length(root) + 1)
            layer = rel; sub(/\/.*/, "", layer)
            own = backend_of(rel)
            line = $0
            sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
            quoted = substr(line, 1, 1) == "\""
            target = substr(line, 2); sub(/[">].*/, "", target)
            if (target ~ /^(SDL\.h|SDL_.*\.h|SDL2\/.*)$/) {
                if (own != "window") fault(rel ": includes " target "; SDL stays inside platform/window/")
                next
            }
            if (target ~ /^(png\.h|pngconf\.h|pnglibconf\.h)$/) {
                if (own != "headless") fault(rel ": includes " target "; libpng stays inside platform/headless/")
                next
            }
            if (target ~ /^(zlib\.h|zconf\.h)$/) {
                if (layer != "platform") fault(rel ": includes " target "; zlib stays inside platform/")
                next
            }
            if (target ~ /^lib(avformat|avcodec|avutil|avdevice|avfilter|swscale|swresample|postproc)\//) {
                if (rel !~ /^platform\/headless\/video[a-z_]*\.cpp$/)
                    fault(rel ": includes " target "; FFmpeg stays inside the headless runner'"'"'s video files")
                next
            }
            if (!quoted || index(target, "/") == 0) next
            to = target; sub(/\/.*/, "", to)
            theirs = backend_of(target)
            machine = rel ~ /^platform\/(pacing[a-z_]*|replay_viewer)\.(cpp|h)$/
            if (target ~ /^platform\/(pacing(_host|_parts)?|replay_viewer)\.h$/) {
                if (own == "headless") {
                    fault(rel ": includes " target "; the headless runner has no pacing machine"); next
                }
                if (target == "platform/pacing_host.h" && own != "window" && own != "web" && !machine) {
                    fault(rel ": includes " target "; only the wall-clock backends and the machine include the host interface"); next
                }
                if (target == "platform/pacing_parts.h" && !machine) {
                    fault(rel ": includes " target "; the machine alone includes its parts"); next
                }
            }
            if (!(to in rank)) fault(rel ": includes " target ", from a folder that has no place in the layers")
            else if (rank[to] > rank[layer]) {
                if (!((rel in entry) && to == "frame")) fault(rel ": includes " target "; " layer "/ is below " to "/")
            } else if (layer != "platform" && ((target in backend) || theirs != ""))
                fault(rel ": includes " target "; the program sees the services, not the backends")
            else if (theirs != "" && own == "")
                fault(rel ": includes " target "; the shared services include no backend")
            else if (theirs != "" && theirs != own)
                fault(rel ": includes " target "; a backend includes no other backend")
        }
        # The backend whose folder holds the path, or "" for any other path.
        function backend_of(path, parts) {
            if (split(path, parts, "/") < 3 || parts[1] != "platform" || !(parts[2] in folder)) return ""
            return parts[2]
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
    mkdir -p "$work/tree"/{platform/window,platform/headless,platform/web,state,ui,game,menus,frame}
    printf '#include "platform/clock.h"\n#include "frame/frame.h"\n' >"$work/tree/platform/window/main.cpp"
    printf '#include <SDL.h>\n#include "platform/backend.h"\n#include "platform/window/key_map.h"\n' \
        >"$work/tree/platform/window/backend.cpp"
    printf '#include "platform/presenter.h"\n' >>"$work/tree/platform/window/backend.cpp"
    printf '#include "platform/headless/headless.h"\n#include "frame/frame.h"\n' \
        >"$work/tree/platform/headless/main.cpp"
    printf '#include <png.h>\n#include "platform/graphics.h"\n' >"$work/tree/platform/headless/screen_png.cpp"
    printf '#include <libavcodec/avcodec.h>\n#include "platform/headless/headless.h"\n' \
        >"$work/tree/platform/headless/video.cpp"
    printf '#include "graphics.h"\n' >"$work/tree/platform/presenter.cpp"
    printf '#include <zlib.h>\n#include "recording.h"\n' >"$work/tree/platform/replay_link.cpp"
    printf '#include "platform/pacing_host.h"\n#include "platform/pacing_parts.h"\n' >"$work/tree/platform/pacing.cpp"
    printf '#include "platform/pacing.h"\n#include "platform/pacing_host.h"\n' >"$work/tree/platform/web/backend.cpp"
    printf '#include "platform/square_wave.h"\n#include "platform/pacing_host.h"\n' >>"$work/tree/platform/window/backend.cpp"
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
    'menus/high_scores.cpp|#include <zlib.h>'
    'frame/main_program.cpp|#include <zconf.h>'
    'state/shared_state.cpp|#include "ui/texts.h"'
    'game/drawing.h|#include "menus/main_menu.h"'
    'ui/boxes.h|#  include "frame/frame.h"'
    'platform/graphics.cpp|#include "game/pieces.h"'
    'platform/headless/headless.h|#include "frame/frame.h"'
    'menus/high_scores.cpp|#include "platform/backend.h"'
    'game/drawing.cpp|#include "platform/presenter.h"'
    'frame/main_program.cpp|#include "platform/window/window.h"'
    'ui/boxes.cpp|#include "platform/headless/headless.h"'
    'platform/graphics.cpp|#include "platform/window/key_map.h"'
    'platform/headless/backend.cpp|#include "platform/window/key_map.h"'
    'platform/window/backend.cpp|#include "platform/headless/screen_png.h"'
    'platform/headless/backend.cpp|#include <SDL.h>'
    'platform/window/gamepad.h|#include <png.h>'
    'platform/presenter.cpp|#include <SDL.h>'
    'platform/web/backend.cpp|#include "platform/window/key_map.h"'
    'platform/web/backend.cpp|#include "frame/frame.h"'
    'platform/web/backend.cpp|#include <SDL.h>'
    'game/play_game.cpp|#include "audio/mixer.h"'
    'platform/headless/backend.cpp|#include "platform/pacing.h"'
    'platform/headless/backend.cpp|#include "platform/pacing_host.h"'
    'platform/presenter.cpp|#include "platform/pacing_host.h"'
    'platform/window/backend.cpp|#include "platform/pacing_parts.h"'
    'platform/pacing.cpp|#include "platform/window/window_parts.h"'
    'platform/square_wave.cpp|#include "platform/web/page_calls.h"'
    'game/play_game.cpp|#include "platform/pacing.h"'
    'platform/headless/backend.cpp|#include <libavformat/avformat.h>'
    'platform/headless/video.h|#include <libavutil/frame.h>'
    'platform/window/audio.cpp|#include <libswresample/swresample.h>'
    'platform/speaker.cpp|#include <libavcodec/avcodec.h>'
    'menus/main_menu.cpp|#include "platform/replay_viewer.h"'
    'platform/headless/backend.cpp|#include "platform/replay_viewer.h"'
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
