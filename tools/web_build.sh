#!/usr/bin/env bash
# Builds the demonstration as a web page in build/web/ (or $1): index.html,
# avl.js and avl.wasm, nothing fetched from elsewhere at run time. Serve
# the folder from any static file server, e.g.
#   python3 -m http.server -d build/web 8000
#
# The same sources as the window build; only the backend differs
# (platform/web_backend.cpp in place of the SDL2 window). The source list
# is globbed here, so new files are picked up without editing this script.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/web}")

# Debian's emscripten runs its JavaScript tools with the system Node.js,
# which finds Debian's packaged modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v em++ >/dev/null 2>&1 || { echo "web_build: em++ not found (tools/setup.sh web installs it)" >&2; exit 1; }

cd "$root"
shopt -s nullglob
sources=()
for f in platform/*.cpp shell/*.cpp avl/*.cpp display/*.cpp intro/*.cpp; do
  case "$f" in
    platform/window_backend.cpp | platform/headless_backend.cpp) ;;
    *) sources+=("$f") ;;
  esac
done

mkdir -p "$out"
warnings=(-Wall -Wextra -Wpedantic)
[ -n "${CI:-}" ] && warnings+=(-Werror)

# -sASYNCIFY lets Delay and ReadKey be real waits that return to the
# browser; the one import that waits has to be named for it. The heap may
# grow: records are never freed, and the browser decides how much it gives.
em++ -std=c++20 -O2 "${warnings[@]}" -I "$root" \
  -sASYNCIFY -sASYNCIFY_IMPORTS='["avl_wait_js"]' \
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web \
  -o "$out/avl.js" "${sources[@]}"
cp tools/web/index.html "$out/index.html"
echo "web_build: $out/index.html ready"
