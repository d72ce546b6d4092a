# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
BIN      := $(BUILD)/bin
DEMO_DB  := $(BIN)/demo.fdb
CMAKE_FLAGS ?=
# make install: cmake --install with this prefix (the program itself goes to
# the suite's folder, TERMINAIS_SUITE_DIR, default /opt/morvane) under DESTDIR.
PREFIX   ?= /usr/local
DESTDIR  ?=

.PHONY: all deps deps-run configure configure-run build build-run run demo test bench clean install package

all: build

# Everything (the tests' and the benchmarks' packages too), or only what the
# program and the demo builder need.
deps:
	@bash tools/install-deps.sh
deps-run:
	@bash tools/install-deps.sh --run

# Configures when there is no build folder yet, and again whenever
# CMAKE_FLAGS is given (make package CMAKE_FLAGS=-DCHAVE_CIFRA=ABCDEFG).
# The full build also configures again when the folder was made by
# `make run` before the tests' packages were there (no tests/ in it), so
# that CMake finds them now.
configure: deps
ifneq ($(strip $(CMAKE_FLAGS)),)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
else
	@[ -f $(BUILD)/CMakeCache.txt ] && [ -d $(BUILD)/tests ] || cmake -S . -B $(BUILD)
endif

configure-run: deps-run
ifneq ($(strip $(CMAKE_FLAGS)),)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
else
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
endif

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# `make run` builds the program and the demo builder only: no test, no
# benchmark.
RUN_TARGETS := terminais terminais-demo
build-run: configure-run
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

# The demo database and a morvane.ini beside the binary, each only if missing.
demo: build-run
	@bash tools/make-demo.sh $(BIN)

run: demo
	@bash tools/run.sh $(BIN)

# The Qt-free layers' tests also run under the sanitizers; the whole suite
# runs last.
test: build
	@bash tools/test-sanitize.sh --qt-free
	@bash tests/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, $(BUILD)/terminais_<version>_amd64.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The suite under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (build-asan), and the libFuzzer targets (clang, build-fuzz;
# FUZZ_SECONDS per target, default 60). Neither is part of `make test`.
.PHONY: test-sanitize test-tsan fuzz
test-sanitize: deps
	@bash tools/test-sanitize.sh

fuzz: deps
	@bash tools/fuzz.sh

# The tests of the code that runs threads (the attach and fetch ahead, the
# after-open rewrite's workers, the signal watchdog), built with
# ThreadSanitizer in build-tsan and run clean. Not part of `make test`.
test-tsan: deps
	@bash tools/test-tsan.sh

# Speed and memory of the terminal list (Release build in build-bench,
# BENCH_RUNS runs, default 5). Not part of `make test`.
BENCH_BUILD ?= build-bench
BENCH_RUNS  ?= 5
bench: deps
	@bash tools/bench.sh $(BENCH_BUILD) $(BENCH_RUNS)
