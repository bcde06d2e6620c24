#!/usr/bin/env bash
# Builds the surface fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays every input that ever failed, then
# fuzzes for a bounded time from the committed seeds.
#
#   tests/fuzz/run_fuzz.sh [OUT_DIR]
#
# FUZZ_SECONDS (default 60) bounds the fuzzing run; each input must finish
# within 5 s, and each call within the bound that the harness checks.
# Exit 77 (a skip for ctest) when clang or its libFuzzer runtime is missing.
# A failing input is written to OUT_DIR/crash-*; copy it into
# tests/fuzz/regressions/ so that every later run replays it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
out=$(mkdir -p "$out" && cd "$out" && pwd)
seconds=${FUZZ_SECONDS:-60}
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "run_fuzz: $cxx not found (tools/setup.sh test installs it); skipped" >&2
  exit 77
fi
probe="$out/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe"
if ! "$cxx" -fsanitize=fuzzer "$probe" -o "$out/probe" 2>/dev/null; then
  echo "run_fuzz: $cxx has no libFuzzer runtime (libclang-rt-14-dev); skipped" >&2
  exit 77
fi

# The platform layer without a real screen, as the CMake build takes it.
sources=()
for f in "$root"/platform/*.cpp; do
  case "$f" in *window_backend.cpp|*web_backend.cpp) continue ;; esac
  sources+=("$f")
done

binary="$out/fuzz_surface"
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wall -Wextra -Wpedantic -Werror \
  -I"$root" "$here/fuzz_surface.cpp" "${sources[@]}" -o "$binary"

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

shopt -s nullglob
regressions=("$here"/regressions/*)
inputs=()
for f in "${regressions[@]}"; do
  [ "$(basename "$f")" = README ] || inputs+=("$f")
done
if [ ${#inputs[@]} -gt 0 ]; then
  echo "run_fuzz: replaying ${#inputs[@]} regression input(s)"
  "$binary" -timeout=5 "${inputs[@]}"
fi

# New inputs go to a scratch corpus, never into the committed seeds.
work="$out/corpus"
mkdir -p "$work"
"$binary" -max_total_time="$seconds" -timeout=5 -max_len=4096 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$work" "$here/corpus"
