#!/usr/bin/env bash
# Builds the demonstration as a web page in build/web/ (or $1): index.html,
# avl.js and avl.wasm, nothing fetched from elsewhere at run time, to be
# served from any static file server, e.g.
#   python3 -m http.server -d build/web 8000
# and avl-demo.html, the same page as one file that opens from disk.
#
# The same program and surface as the window build, with the web backend in
# place of the SDL2 window, as the project's CMake file lists them; the
# CMake build for Emscripten lives beside the page, in OUT.cmake/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/web}")

# Debian's emscripten runs its JavaScript tools with the system Node.js,
# which finds Debian's packaged modules only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v em++ >/dev/null 2>&1 || { echo "web_build: em++ not found (tools/setup.sh web installs it)" >&2; exit 1; }

mkdir -p "$out"
flags=(-DCMAKE_BUILD_TYPE=Release -DAVL_WEB_OUT="$out")
[ -n "${CI:-}" ] && flags+=(-DAVL_WERROR=ON)
emcmake cmake -S "$root" -B "$out.cmake" "${flags[@]}" >"$out.cmake.log" 2>&1 ||
  { cat "$out.cmake.log" >&2; exit 1; }
cmake --build "$out.cmake" --target avl-web-page -j "$(nproc 2>/dev/null || echo 2)"
echo "web_build: $out/index.html and $out/avl-demo.html ready"
