# The two commands a new user runs: `make run` and `make test`.
# Each installs what is missing (tools/setup.sh), configures, builds, and
# then starts the demonstration or runs every test.

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
# CI builds treat warnings as errors.
ifneq ($(CI),)
CMAKE_FLAGS += -DAVL_WERROR=ON
endif

.PHONY: run demo lessons test build setup-run setup-test setup-lessons clean web windows setup-windows

run: demo
	./$(BUILD)/avl-demo

# The demonstration alone, and only what it needs: its configure and build
# ask for no test package (tests/install/fresh_machine.sh checks that). The
# tests are configured when make test asks for them; after that the build
# folder keeps them, and either goal works in it in any order.
demo: setup-run
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl-demo

# avl-frames, the lesson tool, and only what it needs: giflib and zlib
# beside the demonstration's own, and no test package.
lessons: setup-lessons
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DAVL_LESSONS=ON
	cmake --build $(BUILD) -j $(JOBS) --target avl-frames

# The two halves run side by side where one only waits: the sanitizer
# build, niced, is configured and built while the native tests run (most of
# their time goes to tests that keep pace with the clock, alone), and its
# tests run once the native ones are done. Every failure of both halves is
# reported before make test fails.
test: setup-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	@failed=; \
	nice -n 10 $(MAKE) --no-print-directory test-sanitized-build >$(BUILD)/sanitized-build.log 2>&1 & asan=$$!; \
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) || failed="$$failed the native tests,"; \
	if wait $$asan; then \
	    $(MAKE) --no-print-directory test-sanitized-run || failed="$$failed the sanitizer tests,"; \
	else \
	    cat $(BUILD)/sanitized-build.log; failed="$$failed the sanitizer build,"; \
	fi; \
	if [ -n "$$failed" ]; then echo "make test: failed:$${failed%,}"; exit 1; fi; \
	echo "make test: every test passed, native and sanitized"

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails the test that made it; leaks are reported too). The
# window and browser tests are left out (they need a display or a browser,
# and drive the same code), and so is the fuzzer, built with both
# sanitizers by its own script, and so are the installation tests, which
# build and pack the plain demonstration. Only the programs those tests run
# are built: no benchmark, no icon.
ASAN_BUILD := $(BUILD)-asan
.PHONY: test-sanitized test-sanitized-build test-sanitized-run
test-sanitized: test-sanitized-build
	@$(MAKE) --no-print-directory test-sanitized-run
test-sanitized-build:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DAVL_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target avl_test_programs
test-sanitized-run:
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -E '^(e2e|web|fuzz|install)_'

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

setup-run:
	@tools/setup.sh run

setup-test:
	@tools/setup.sh test

setup-lessons:
	@tools/setup.sh lessons

# The demonstration as a web page in build/web/ (see README).
web:
	@tools/setup.sh web
	page/build.sh $(BUILD)/web

# The single file as a SCORM 1.2 package for a course platform (Moodle,
# Canvas ...): build/web/avl-demo-scorm.zip (see README).
.PHONY: lms
lms: web
	@echo "lms: $(BUILD)/web/avl-demo-scorm.zip ready"

# The demonstration for Windows, cross-compiled with mingw-w64 (see README):
# $(BUILD)/windows/avl-demo.exe, one file that runs with nothing beside it,
# a zip of it with the licence and a readme, and an installer (NSIS).
WIN_BUILD := $(BUILD)/windows
# Its icon is drawn by the native build, as the desktop icons are.
windows: setup-windows
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl_windows_icon
	cmake -S . -B $(WIN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DAVL_WIN_ICON=$(abspath $(BUILD))/avl-demo.ico \
	    $(if $(wildcard $(WIN_BUILD)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=backends/win32/mingw-w64.cmake)
	cmake --build $(WIN_BUILD) -j $(JOBS)

setup-windows:
	@tools/setup.sh windows

clean:
	rm -rf $(BUILD)

# The benchmarks and the measurements of the real window, with a summary
# against the targets in build/bench-results/ (see docs/PERFORMANCE.md).
.PHONY: bench setup-bench
bench: setup-bench
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl-demo avl-frames bench_drawing bench_window bench_lessons bench_lesson_mode bench_timeline floor_window intro_rows
	@# The floors change the rows the intro changes: their table must be the intro's.
	./$(BUILD)/intro_rows bench/intro_rows.h
	mkdir -p $(BUILD)/bench-results
	./$(BUILD)/bench_drawing --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	    --benchmark_out=$(BUILD)/bench-results/drawing.json --benchmark_out_format=json
	./$(BUILD)/bench_lessons --benchmark_out=$(BUILD)/bench-results/lessons.json --benchmark_out_format=json
	./$(BUILD)/bench_timeline --benchmark_out=$(BUILD)/bench-results/timeline.json --benchmark_out_format=json
	./$(BUILD)/bench_lesson_mode --benchmark_out=$(BUILD)/bench-results/lesson_mode.json --benchmark_out_format=json
	page/build.sh $(BUILD)/web
	node bench/web_bench.mjs $(BUILD)/web $(BUILD)/avl-frames $(BUILD)/bench-results
	tools/measure_window.py --build $(BUILD) --out $(BUILD)/bench-results \
	    --drawing-json $(BUILD)/bench-results/drawing.json
	@# The Windows window under wine, beside its own floor (a minimal Win32
	@# program), where mingw-w64 and wine are installed.
	@if command -v x86_64-w64-mingw32-g++-win32 >/dev/null 2>&1 && command -v wine >/dev/null 2>&1; then \
	    $(MAKE) --no-print-directory windows && \
	    tools/measure_wine.py --win-build $(WIN_BUILD) --out $(BUILD)/bench-results; \
	else echo "bench: mingw-w64 or wine is missing: the Windows window is not measured"; fi

setup-bench:
	@tools/setup.sh bench

# The Debian package build/avl-demo_VERSION_ARCH.deb (see README), which
# installs with apt install ./build/avl-demo_....deb. It holds avl-frames
# too, so its configure asks for giflib.
.PHONY: package setup-package
package: setup-package
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DAVL_LESSONS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

setup-package:
	@tools/setup.sh package

# The same package for arm64 (a Raspberry Pi's 64-bit Debian or Raspberry
# Pi OS): $(BUILD)/avl-demo_VERSION_arm64.deb, cross-built with Debian's
# aarch64-linux-gnu compiler against an arm64 root that mmdebstrap makes
# and keeps (packaging/arm64/make_root.sh); this machine's own packages
# stay as they are. The build runs what it makes under qemu-user. A new
# root (its packages or the mirror changed) configures the build afresh, as
# what it found in the old one is gone.
ARM64_BUILD := $(BUILD)/arm64
.PHONY: package-arm64 setup-package-arm64
package-arm64: setup-package-arm64
	@root=$$(packaging/arm64/make_root.sh) || { echo "package-arm64: no arm64 root could be made"; exit 1; }; \
	set -ex; \
	fresh=; grep -qxF "AVL_ARM64_ROOT:PATH=$$root" $(ARM64_BUILD)/CMakeCache.txt 2>/dev/null || \
	    fresh="--fresh -DCMAKE_TOOLCHAIN_FILE=$(abspath tools/aarch64.cmake)"; \
	cmake -S . -B $(ARM64_BUILD) $$fresh $(CMAKE_FLAGS) -DAVL_LESSONS=ON -DAVL_ARM64_ROOT="$$root"; \
	cmake --build $(ARM64_BUILD) -j $(JOBS); \
	cd $(ARM64_BUILD) && AVL_ARM64_ROOT="$$root" PATH="$(abspath packaging/arm64/bin):$$PATH" cpack -G DEB; \
	mv -f avl-demo_*_arm64.deb $(abspath $(BUILD))/

setup-package-arm64:
	@tools/setup.sh package-arm64
