# Entry points for people; CMake + Ninja do the work.
#   make run              build, lay out the installation directory, run the main job
#   make test             build and run every test (SANITIZE=1: under ASan + UBSan)
#   make screenshots      PNG files of every window, filled with the demo data, in build/screenshots
#   make fuzz SECONDS=N   run every libFuzzer target for N seconds (clang, ASan + UBSan)
#   make bench            run the benchmarks
#   make format           reformat the sources with clang-format
#   make check            what CI checks besides the tests: formatting and clang-tidy
#   make package          the Debian package, from the build of make run (build/run/sorbelin_*.deb)
.PHONY: help deps build run test screenshots fuzz bench format check check-format lint package clean

SANITIZE ?= 0
SECONDS ?= 60
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR := build/asan
CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Debug -DSORBELIN_SANITIZE=ON
else
BUILD_DIR := build/debug
CMAKE_ARGS := -DCMAKE_BUILD_TYPE=Debug
endif
# The installation `make run` lays out: optimised, with debug information, without the tests.
RUN_DIR := build/run

help:
	@sed -n '2,9p' Makefile | sed 's/^# //'

deps:
	@bash scripts/install-deps.sh build

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELIN_TESTS=OFF > /dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@bash scripts/run-demo.sh $(RUN_DIR)/sorbelin

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Every window and dialog, filled with the demo data, as PNG files in build/screenshots/:
# the window tests write them when SORBELIN_SCREENSHOTS names a directory.
screenshots: build
	@mkdir -p build/screenshots
	@cd $(BUILD_DIR) && SORBELIN_SCREENSHOTS=$(CURDIR)/build/screenshots ctest -L window -j $(JOBS) > /dev/null
	@ls build/screenshots

# The package holds what `cmake --install` lays out (packaging/CMakeLists.txt), under /usr.
package:
	@bash scripts/install-deps.sh package
	@cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELIN_TESTS=OFF > /dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@cd $(RUN_DIR) && cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
	@ls $(RUN_DIR)/sorbelin_*.deb

fuzz:
	@bash scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORBELIN_FUZZ=ON > /dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzzers
	@bash scripts/run-fuzzers.sh build/fuzz $(SECONDS)

bench:
	@bash scripts/install-deps.sh bench
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORBELIN_BENCH=ON > /dev/null
	@cmake --build build/release -j $(JOBS) --target benchmarks Sorb32 QD32LIST QD32MSOF QD32ODBC QD32PG reference_files
	@bash bench/run-benchmarks.sh build/release
	@bash bench/batch-run-benchmark.sh build/release
	@bash bench/designer-open-benchmark.sh build/release
	@bash bench/odbc-export-benchmark.sh build/release
	@bash bench/office-export-benchmark.sh build/release

format:
	@bash scripts/install-deps.sh check
	@clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

check: check-format lint

check-format:
	@bash scripts/install-deps.sh check
	@bash scripts/check-format.sh

lint: build
	@bash scripts/install-deps.sh check
	@bash scripts/lint.sh $(BUILD_DIR)

clean:
	rm -rf build
