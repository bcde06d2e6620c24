#!/usr/bin/env bash
# Builds the surface fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays every input that ever failed, then
# fuzzes for a bounded time from the committed seeds (and what that run
# finds).
#
#   tests/fuzz/run_fuzz.sh [OUT_DIR]
#
# FUZZ_SECONDS (default 60) bounds the fuzzing run; each input must finish
# within 5 s, and each call within the bound that the harness checks.
# Exit 77 (a skip for ctest) when clang or its libFuzzer runtime is missing;
# a failing input exits 1, never libFuzzer's own 77, which ctest would take
# for that skip.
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

# The surface and the headless backend, as the project's CMake file lists
# them, built with the fuzzer's instrumentation in a build of its own.
cmake -S "$root" -B "$out/cmake" -DAVL_FUZZ=ON -DAVL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >"$out/cmake.log" ||
  { cat "$out/cmake.log"; exit 1; }
cmake --build "$out/cmake" --target fuzz_surface -j "$(nproc 2>/dev/null || echo 2)"
binary="$out/cmake/fuzz_surface"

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
  "$binary" -timeout=5 -error_exitcode=1 -timeout_exitcode=1 "${inputs[@]}"
fi

# Every run starts from the committed seeds alone: new inputs go to a
# scratch corpus, emptied first, never into the seeds, so that what one run
# found never changes what the next one does.
work="$out/corpus"
rm -rf "$work"
mkdir -p "$work"
"$binary" -max_total_time="$seconds" -timeout=5 -error_exitcode=1 -timeout_exitcode=1 -max_len=4096 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "$work" "$here/corpus"
