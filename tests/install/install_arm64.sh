#!/usr/bin/env bash
# The arm64 package against this machine's own build: builds it as make
# package-arm64 does (the cross build in BUILD_DIR/arm64, against the arm64
# root that packaging/arm64/make_root.sh makes and keeps), checks its
# fields and has lintian check it, then runs the avl-frames and avl-demo
# it holds under qemu-user beside BUILD_DIR's own and compares what they
# make, byte for byte:
#   avl-frames, over the prepared sessions and some of the lesson mode's:
#     every picture with frames.tsv, the GIF, the transcript, the captions,
#     the flipbook, and the worksheet as PDF; for some, the slide pictures,
#     the print colours and the worksheet as SVG on letter paper
#   avl-demo, on an X server of its own (Xvfb) for each: the screen once a
#     number has settled, at two points of a session
#
#   tests/install/install_arm64.sh BUILD_DIR SOURCE_DIR
#
# Exit codes: 0 passed, 1 a check failed, 77 skipped (no cross compiler,
# qemu-user or mmdebstrap: tools/setup.sh package-arm64 installs them; or
# the root cannot be made, as with no mirror to reach).
set -uo pipefail

build=$(cd "${1:?usage: install_arm64.sh BUILD_DIR SOURCE_DIR}" && pwd)
src=$(cd "${2:?usage: install_arm64.sh BUILD_DIR SOURCE_DIR}" && pwd)
skip() { echo "install_arm64: $*; skipped"; exit 77; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for tool in aarch64-linux-gnu-g++ qemu-aarch64 mmdebstrap dpkg-deb lintian cmp; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (tools/setup.sh package-arm64 installs it)"
done
for program in avl-frames avl-demo; do
  [ -x "$build/$program" ] || skip "$build has no $program to compare with"
done

root=$("$src/packaging/arm64/make_root.sh")
case $? in
  0) ;;
  77) skip "the arm64 root cannot be made here" ;;
  *) echo "FAIL: packaging/arm64/make_root.sh failed"; exit 1 ;;
esac
root=$(tail -n 1 <<<"$root")
echo "install_arm64: the arm64 root is $root"

work=$(mktemp -d "${TMPDIR:-/tmp}/avl-arm64.XXXXXX")
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

# --- the package ------------------------------------------------------------

cross=$build/arm64
start=$SECONDS
{
  # A new root: configured afresh, as what the build found in the old one is gone.
  fresh=()
  grep -qxF "AVL_ARM64_ROOT:PATH=$root" "$cross/CMakeCache.txt" 2>/dev/null ||
    fresh=(--fresh -DCMAKE_TOOLCHAIN_FILE="$src/tools/aarch64.cmake")
  cmake -S "$src" -B "$cross" "${fresh[@]}" -DAVL_WERROR=ON -DAVL_LESSONS=ON -DAVL_ARM64_ROOT="$root" &&
    cmake --build "$cross" -j "${AVL_ARM64_JOBS:-6}" &&
    AVL_ARM64_ROOT=$root PATH="$src/packaging/arm64/bin:$PATH" \
      cpack -G DEB --config "$cross/CPackConfig.cmake" -B "$work/pkg"
} >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; echo "FAIL: the arm64 build or its package failed"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cross/CMakeCache.txt")
deb=$work/pkg/avl-demo_${version}_arm64.deb
[ -f "$deb" ] || { ls "$work/pkg"; echo "FAIL: no $(basename "$deb")"; exit 1; }
echo "install_arm64: $(basename "$deb") built in $((SECONDS - start)) s"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Architecture)" = arm64 ] || fail "the package's architecture is '$(field Architecture)'"
depends=$(field Depends)
for runtime in libc6 libstdc++6 libsdl2-2.0-0 libgif7 libcairo2 zlib1g; do
  grep -Eq "(^|, )${runtime//+/\\+}( |,|\$)" <<<"$depends" || fail "Depends does not name $runtime: $depends"
done
grep -q -- '-dev\b' <<<"$depends" && fail "Depends names a development package: $depends"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian finds errors or warnings in the arm64 package"
[ "$lintian_status" -eq 0 ] || { cat "$work/lintian.log"; fail "lintian failed (exit $lintian_status)"; }

dpkg-deb -x "$deb" "$work/installed" || { echo "FAIL: cannot unpack $(basename "$deb")"; exit 1; }
for program in avl-frames avl-demo; do
  file -b "$work/installed/usr/bin/$program" | grep -q 'ARM aarch64' ||
    fail "the package's $program is not an arm64 program: $(file -b "$work/installed/usr/bin/$program")"
done

# The arm64 programs run through the root's own dynamic loader, with the
# root's libraries, and see this machine's files as they are (qemu's -L
# would show them the root in place of /, and a program that walks a path
# from / would not find the folders given to it). Both sides read this
# machine's font settings and fonts, so that the worksheets compare the
# programs alone, with font caches apart from the user's. The libraries' own folders that
# they name for what they load (PulseAudio's, beneath SDL2) are in the
# root too.
run_native() { HOME=$work/home-native XDG_CACHE_HOME=$work/home-native/cache "$build/$1" "${@:2}"; }
run_arm64() {
  HOME=$work/home-arm64 XDG_CACHE_HOME=$work/home-arm64/cache \
    qemu-aarch64 "$root/lib/ld-linux-aarch64.so.1" \
      --library-path "$root/usr/lib/aarch64-linux-gnu:$root/lib/aarch64-linux-gnu:$root/usr/lib/aarch64-linux-gnu/pulseaudio" \
      "$work/installed/usr/bin/$1" "${@:2}"
}
mkdir -p "$work/home-native" "$work/home-arm64"

# --- avl-frames -------------------------------------------------------------

sessions=()
while IFS=$'\t' read -r name keys _; do
  [ "$name" = name ] || sessions+=("keys|$name|$keys")
done <"$src/lessons/sessions.tsv"
while IFS=$'\t' read -r name ops _; do
  case "$name" in delete-successor-right-child | delete-two-double-rotations | search-found | traversals) sessions+=("ops|$name|$ops") ;; esac
done <"$src/lessons/lesson_sessions.tsv"
[ ${#sessions[@]} -ge 10 ] || fail "only ${#sessions[@]} prepared sessions were read"

# The two sides' folders hold the same files, byte for byte, but for
# avl-frames' marker of what it wrote (which names its temporary files,
# random by design) and the PDF's creation time, the moment of the run.
compared=0
same() {  # NATIVE ARM64
  local list
  list=$(cd "$1" && find . -type f ! -name .avl-frames | sort)
  if [ "$list" != "$(cd "$2" && find . -type f ! -name .avl-frames | sort)" ]; then
    diff <(echo "$list") <(cd "$2" && find . -type f ! -name .avl-frames | sort) >"$work/diff.log"
    return 1
  fi
  local f
  for f in $list; do
    case "$f" in
      *.pdf)
        cmp <(LC_ALL=C sed -E 's|/CreationDate \(D:[0-9]{14}Z\)|/CreationDate (D:)|' "$1/$f") \
            <(LC_ALL=C sed -E 's|/CreationDate \(D:[0-9]{14}Z\)|/CreationDate (D:)|' "$2/$f") >"$work/diff.log" 2>&1 ;;
      *) cmp "$1/$f" "$2/$f" >"$work/diff.log" 2>&1 ;;
    esac || return 1
    compared=$((compared + 1))
  done
}
start=$SECONDS
for session in "${sessions[@]}"; do
  IFS='|' read -r kind name input <<<"$session"
  # The keys as the file holds them: \r is Enter, as avl-frames reads KEYS.
  if [ "$kind" = keys ]; then given=("$input"); else given=(--ops "$input"); fi
  for side in native arm64; do
    out=$work/$side/$name
    mkdir -p "$out"
    # Every output of a session: DIR/NNNN.png with frames.tsv, the GIF, the
    # transcript, the captions, the flipbook, the worksheet; then the slide
    # pictures, the print colours, the worksheet as SVG on letter paper, at
    # the largest scale.
    "run_$side" avl-frames --gif "$out/lesson.gif" --transcript "$out/transcript.md" --captions "$out/captions.vtt" \
        --flipbook "$out/flipbook" --worksheet "$out/worksheet.pdf" "${given[@]}" "$out/frames" >"$out.log" 2>&1 ||
      fail "$side avl-frames failed on $name: $(tail -n 3 "$out.log")"
    "run_$side" avl-frames --key-frames --palette print --scale 4:3x2 --worksheet "$out/worksheet.svg" --paper letter \
        "${given[@]}" "$out/slides" >>"$out.log" 2>&1 ||
      fail "$side avl-frames (slides, SVG) failed on $name: $(tail -n 3 "$out.log")"
  done
  for f in frames/frames.tsv lesson.gif transcript.md captions.vtt flipbook/index.html worksheet.pdf worksheet.svg; do
    [ -s "$work/native/$name/$f" ] || fail "$name: the native side made no $f"
  done
  same "$work/native/$name" "$work/arm64/$name" || fail "$name: the arm64 outputs differ from this machine's: $(head -n 5 "$work/diff.log")"
done
echo "install_arm64: avl-frames, ${#sessions[@]} sessions: $compared files equal byte for byte ($((SECONDS - start)) s)"

# --- avl-demo -----------------------------------------------------------------

missing=
for tool in Xvfb xdotool import; do command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"; done
if [ -n "$missing" ]; then
  echo "install_arm64: no$missing (tools/setup.sh test installs them); avl-demo's pictures are not compared"
else
  # The screen as RGB bytes.
  look() { import -display "$display" -window root -depth 8 rgb:"$1" 2>/dev/null; }
  # Waits until the screen has not changed for 4 s (the program's longest
  # hold while it works is 2 s), for at most BOUND seconds; keeps it in OUT.
  settle() {  # OUT BOUND
    local since=$SECONDS last=$work/last.rgb
    look "$last" || return 1
    for _ in $(seq 1 $(($2 * 2))); do
      sleep 0.5
      look "$1" || return 1
      if cmp -s "$1" "$last"; then
        [ $((SECONDS - since)) -ge 4 ] && return 0
      else
        cp "$1" "$last"; since=$SECONDS
      fi
    done
    return 1
  }
  start=$SECONDS
  for side in native arm64; do
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { fail "Xvfb did not start: $(cat "$work/xvfb.log")"; break; }
    display=:$(head -n 1 "$work/display")
    : >"$work/display"
    # The same drawing path on both sides: SDL's own software renderer.
    DISPLAY=$display SDL_RENDER_DRIVER=software "run_$side" avl-demo >"$work/demo-$side.log" 2>&1 &
    demo=$!
    pids+=("$demo")
    up=
    for _ in $(seq 1 600); do
      DISPLAY=$display xdotool search --onlyvisible --name '^AVL tree$' >/dev/null 2>&1 && { up=1; break; }
      kill -0 $demo 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$up" ]; then
      fail "the $side avl-demo showed no window: $(tail -n 5 "$work/demo-$side.log")"
    else
      # Past the intro, then the readme's session in two halves: after
      # 10, 5 and 15 (no rotation yet), and after 20 and 25 (a rotation).
      keys() { DISPLAY=$display xdotool "$@"; }
      sleep 1
      keys key space; sleep 0.5; keys key space
      settle "$work/$side-prompt.rgb" 120 || fail "the $side avl-demo did not settle at its first prompt"
      keys type --delay 200 105; keys key Return; keys type --delay 200 15
      settle "$work/$side-first.rgb" 180 || fail "the $side avl-demo did not settle after 10, 5, 15"
      keys type --delay 200 2025
      settle "$work/$side-second.rgb" 180 || fail "the $side avl-demo did not settle after 20, 25"
      keys key Escape
    fi
    for _ in $(seq 1 100); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
    kill $demo $xvfb 2>/dev/null
    wait $demo $xvfb 2>/dev/null
  done
  pictures=0
  for point in prompt first second; do
    [ -s "$work/native-$point.rgb" ] && [ -s "$work/arm64-$point.rgb" ] || continue
    if cmp -s "$work/native-$point.rgb" "$work/arm64-$point.rgb"; then
      pictures=$((pictures + 1))
    else
      fail "avl-demo's screen at the $point point differs between arm64 and this machine"
      mkdir -p "$build/install_arm64-mismatch"
      for side in native arm64; do
        convert -size 1024x768 -depth 8 rgb:"$work/$side-$point.rgb" "$build/install_arm64-mismatch/$point-$side.png" 2>/dev/null
      done
    fi
  done
  # The screens must show something: a blank screen on both sides is no match.
  [ -s "$work/native-second.rgb" ] && [ "$(tr -d '\0' <"$work/native-second.rgb" | head -c 1 | wc -c)" -eq 1 ] ||
    fail "the native avl-demo's screen after 20, 25 is blank"
  echo "install_arm64: avl-demo, $pictures screens equal byte for byte ($((SECONDS - start)) s)"
fi

[ "$failures" -eq 0 ] || { echo "install_arm64: $failures check(s) failed"; exit 1; }
echo "install_arm64: the arm64 package is as it should be, and its programs make what this machine's make"
