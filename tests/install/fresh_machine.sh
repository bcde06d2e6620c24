#!/usr/bin/env bash
# The demonstration builds on a machine that has nothing but what
# `tools/setup.sh run` installs. A copy of the source tree (the files git
# knows, so that no build output comes along) runs `make demo`, which is
# what `make run` does before it starts the window, in a private mount
# namespace where GoogleTest, GoogleMock, Google Benchmark, clang,
# Emscripten and Chromium are hidden under an overlay of /usr. The
# build must succeed, make only the demonstration, and ask apt for nothing.
# Then `make lessons` must build avl-frames there in the same way, and the
# avl-frames it built must make a GIF.
#
#   tests/install/fresh_machine.sh SOURCE_DIR [no-x11]
#
# With no-x11 the X11 development files are hidden too: the window is then
# built without the window-manager probe, and avl-demo must not link
# libX11; without it, it must.
#
# Exit codes: 0 passed, 1 a check failed, 77 skipped (needs root and
# unshare, as CI has).
set -uo pipefail

src=$(cd "${1:?usage: fresh_machine.sh SOURCE_DIR [no-x11]}" && pwd)
variant=${2:-}
case "$variant" in "" | no-x11) ;; *) echo "fresh_machine: unknown variant '$variant'" >&2; exit 64 ;; esac

if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1 ||
   ! unshare -m --propagation private true 2>/dev/null; then
  echo "fresh_machine: needs root and a private mount namespace (unshare -m); skipped"
  exit 77
fi
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "fresh_machine: $src is not a git work tree; skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The files git tracks, and new ones it does not ignore, as they are now.
mkdir "$work/src"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) | tar -xf - -C "$work/src" || { echo "FAIL: cannot copy the source tree"; exit 1; }

# Any use of apt would mean the demonstration's setup wants a package that
# a machine set up for it lacks.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "fresh_machine: the setup ran apt-get $*" >&2
exit 1
EOF
chmod +x "$work/bin/apt-get"

cat >"$work/inside.sh" <<'EOF'
set -uo pipefail
work=$1
variant=$2
fail() { echo "FAIL: $*"; exit 1; }

# The hidden packages' files vanish from /usr under an overlay whose upper
# layer holds a whiteout for each: a folder that is theirs alone goes as a
# whole, their other files (in /usr/bin, the library folder) one by one.
dirs=(/usr/include/gtest /usr/include/gmock /usr/include/benchmark
      /usr/src/googletest /usr/src/gtest /usr/src/gmock
      /usr/lib/*/cmake/GTest /usr/lib/*/cmake/benchmark
      /usr/local/include/gtest /usr/local/include/gmock /usr/local/include/benchmark
      /usr/local/lib/cmake/GTest /usr/local/lib/cmake/benchmark
      /usr/lib/llvm-* /usr/lib/clang /usr/include/clang
      /usr/share/emscripten /usr/lib/emscripten /usr/lib/chromium)
files=(/usr/lib/*/libgtest* /usr/lib/*/libgmock* /usr/lib/*/libbenchmark*
       /usr/local/lib/libgtest* /usr/local/lib/libgmock* /usr/local/lib/libbenchmark*)
if [ "$variant" = no-x11 ]; then
  dirs+=(/usr/include/X11)
  files+=(/usr/lib/*/libX11.so /usr/lib/*/libX11.a /usr/lib/*/pkgconfig/x11.pc)
fi
packages=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n' 'libgtest*' 'libgmock*' googletest \
             'libbenchmark*' clang 'clang-[0-9]*' 'libclang-rt*' emscripten 'chromium*' 2>/dev/null |
           awk '$1 == "installed" { print $2 }')
for p in $packages; do
  while IFS= read -r f; do
    case "$f" in /usr/*) ;; *) continue ;; esac
    [ -d "$f" ] && [ ! -L "$f" ] && continue
    files+=("$f")
  done < <(dpkg -L "$p" 2>/dev/null)
done

upper=$work/hide/upper
mkdir -p "$upper" "$work/hide/work"
hide() {
  local path=$1 d
  [ -e "$path" ] || [ -L "$path" ] || return 0
  for d in "${dirs[@]}"; do case "$path" in "$d"/*) return 0 ;; esac; done
  local rel=${path#/usr/}
  [ -e "$upper/$rel" ] && return 0
  mkdir -p "$upper/$(dirname "$rel")" && mknod "$upper/$rel" c 0 0 || fail "cannot hide $path"
}
for d in "${dirs[@]}"; do hide "$d"; done
for f in "${files[@]}"; do hide "$f"; done
mount -t overlay avl-hidden -o "lowerdir=/usr,upperdir=$upper,workdir=$work/hide/work" /usr ||
  { echo "fresh_machine: cannot lay an overlay over /usr; skipped"; exit 77; }

# The hiding works: neither the shell nor CMake finds any of it.
for tool in clang clang++ em++ emcc chromium; do
  command -v "$tool" >/dev/null 2>&1 && fail "$tool is still on PATH"
done
mkdir "$work/probe"
cat >"$work/probe/CMakeLists.txt" <<'PROBE'
cmake_minimum_required(VERSION 3.25)
project(probe CXX)
foreach(name GTest benchmark X11)
  find_package(${name} QUIET)
  if(${name}_FOUND)
    message(STATUS "probe: ${name} found")
  endif()
endforeach()
message(STATUS "probe: done")
PROBE
probe=$(cmake -S "$work/probe" -B "$work/probe/build" 2>&1 | grep 'probe:')
grep -q 'probe: done' <<<"$probe" || fail "the CMake probe did not run"
grep -Eq 'probe: (GTest|benchmark) found' <<<"$probe" && fail "CMake still finds a test package: $probe"
if [ "$variant" = no-x11 ]; then
  grep -q 'probe: X11 found' <<<"$probe" && fail "CMake still finds X11"
else
  grep -q 'probe: X11 found' <<<"$probe" || fail "CMake does not find X11 here"
fi

# What make run does before it starts the window.
cd "$work/src" || fail "no copy"
unset MAKEFLAGS MFLAGS MAKELEVEL
PATH=$work/bin:$PATH make demo >"$work/demo.log" 2>&1 ||
  { tail -n 40 "$work/demo.log"; fail "make demo failed on a machine without the test packages"; }
[ -x build/avl-demo ] || fail "make demo built no build/avl-demo"
[ -e build/avl-frames ] && fail "make demo built more than the demonstration (avl-frames)"
needed=$(readelf -d build/avl-demo | grep NEEDED)
if [ "$variant" = no-x11 ]; then
  grep -q 'libX11\.' <<<"$needed" && fail "avl-demo links libX11 although Xlib's headers are hidden"
else
  grep -q 'libX11\.' <<<"$needed" || fail "avl-demo does not link libX11: the window-manager probe is missing"
fi

# The lesson tool builds on the same machine too, with giflib added and
# still no test package, and makes a GIF.
PATH=$work/bin:$PATH make lessons >"$work/lessons.log" 2>&1 ||
  { tail -n 40 "$work/lessons.log"; fail "make lessons failed on a machine without the test packages"; }
[ -x build/avl-frames ] || fail "make lessons built no build/avl-frames"
ls build/test_* >/dev/null 2>&1 && fail "make lessons built tests"
build/avl-frames --skip-intro --gif "$work/lesson.gif" '  10203000' >"$work/frames.log" 2>&1 ||
  { cat "$work/frames.log"; fail "avl-frames from make lessons failed"; }
[ "$(head -c 6 "$work/lesson.gif")" = GIF89a ] || fail "avl-frames from make lessons made no GIF"
echo "fresh_machine${variant:+ ($variant)}: make demo built avl-demo and make lessons avl-frames without the test packages"
EOF

unshare -m --propagation private bash "$work/inside.sh" "$work" "$variant"
