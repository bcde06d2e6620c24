# The two commands a new user runs: `make run` and `make test`.
# Each installs what is missing (tools/setup.sh), configures, builds, and
# then starts the demonstration or runs every test.

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)
# CI builds treat warnings as errors.
ifneq ($(CI),)
CMAKE_FLAGS += -DAVL_WERROR=ON
endif

.PHONY: run test build setup-run setup-test clean

run: setup-run
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target avl-demo
	./$(BUILD)/avl-demo

test: setup-test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

setup-run:
	@tools/setup.sh run

setup-test:
	@tools/setup.sh test

clean:
	rm -rf $(BUILD)
