# Front door: `make run` builds and starts the program, `make test` builds and runs every test.
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: all deps configure build test run bench asan-test fuzz format clean package

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@test -f $(BUILD_DIR)/build.ninja || cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# `run` starts the desktop program on the shipped sample (the command-line demo without a
# display). It builds only the programs it runs.
run: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target tarnwick tarnwick64
	@scripts/run-window.sh $(BUILD_DIR)

bench: deps
	@test -f build/build.ninja || cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target benchmarks
	@scripts/run-benchmarks.sh build

# The Debian package: build/tarnwick_<version>_amd64.deb.
package: build
	@cmake --build --preset $(PRESET) --target package

asan-test:
	@$(MAKE) --no-print-directory test PRESET=asan

fuzz: deps
	@test -f build-fuzz/build.ninja || cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@scripts/run-fuzzers.sh build-fuzz $(or $(FUZZ_SECONDS),60)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz
