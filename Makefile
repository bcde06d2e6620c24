# The two commands a new user runs: `make run` and `make test`.
# Each installs what is missing (tools/setup.sh), configures, builds, and
# then starts the demonstration or runs every test.

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
# CI builds treat warnings as errors.
ifneq ($(CI),)
CMAKE_FLAGS += -DAVL_WERROR=ON
endif

.PHONY: run test build setup-run setup-test clean web

run: setup-run
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl-demo
	./$(BUILD)/avl-demo

test: setup-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitized

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails the test that made it; leaks are reported too). The
# window and browser tests are left out (they need a display or a browser,
# and drive the same code), and so is the fuzzer, built with both
# sanitizers by its own script.
ASAN_BUILD := $(BUILD)-asan
.PHONY: test-sanitized
test-sanitized:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DAVL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -E '^(e2e|web|fuzz)_'

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

setup-run:
	@tools/setup.sh run

setup-test:
	@tools/setup.sh test

# The demonstration as a web page in build/web/ (see README).
web:
	@tools/setup.sh web
	tools/web_build.sh $(BUILD)/web

clean:
	rm -rf $(BUILD)

# The benchmarks and the measurements of the real window, with a summary
# against the targets in build/bench-results/ (see docs/PERFORMANCE.md).
.PHONY: bench setup-bench
bench: setup-bench
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl-demo bench_drawing bench_window floor_window
	mkdir -p $(BUILD)/bench-results
	./$(BUILD)/bench_drawing --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	    --benchmark_out=$(BUILD)/bench-results/drawing.json --benchmark_out_format=json
	tools/measure_window.py --build $(BUILD) --out $(BUILD)/bench-results \
	    --drawing-json $(BUILD)/bench-results/drawing.json

setup-bench:
	@tools/setup.sh bench
