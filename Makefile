# Entry points. Each target installs what is missing, configures, builds and runs.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN_BUILD ?= build-asan
BUILD_PACKAGES = cmake ninja-build g++ libjpeg62-turbo-dev libgtest-dev

.PHONY: deps build test test-plain test-asan demo clean bench

deps:
	@scripts/install-deps.sh $(BUILD_PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The plain build and the sanitizer build, one after the other.
test: test-plain test-asan

# Benchmark: generates the data set, measures the jobs, their floors and the peers side by side,
# and writes bench/RESULTS.md. BENCH_ROUNDS sets the rounds of process runs (default 7).
BENCH_BUILD ?= build-bench
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev ffmpeg imagemagick python3

bench:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/run_bench.py --build $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
