# Entry points. Each target installs what is missing, configures, builds and runs.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN_BUILD ?= build-asan
BUILD_PACKAGES = cmake ninja-build g++ libjpeg62-turbo-dev libgtest-dev desktop-file-utils appstream groff-base

.PHONY: deps build test test-plain test-asan demo clean fuzz bench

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

# Generates a stereo pair, composes it with vellamorix-cli and splits the Composite back. The
# settings file goes into the demo folder, so the demo leaves the user's settings alone.
DEMO_DIR ?= $(BUILD)/demo
DEMO_ENV = VELLAMORIX_CONFIG_DIR="$(abspath $(DEMO_DIR))/config"
demo: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellamorix-cli vellamorix-sample
	@rm -rf "$(DEMO_DIR)" && mkdir -p "$(DEMO_DIR)/config"
	@echo "== Generating a stereo pair"
	@$(BUILD)/vellamorix-sample "$(DEMO_DIR)"
	@echo "== Composing it (Insert): vellamorix-cli f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP ti r"
	@$(DEMO_ENV) $(BUILD)/vellamorix-cli f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP ti r
	@echo "== Splitting the Composite back (None): vellamorix-cli fc$(DEMO_DIR)/SCENE_1_C.BMP tn r"
	@$(DEMO_ENV) $(BUILD)/vellamorix-cli fc$(DEMO_DIR)/SCENE_1_C.BMP tn r
	@echo "== Files made in $(DEMO_DIR)"
	@ls -l "$(DEMO_DIR)"/*.BMP
	@cmp -s "$(DEMO_DIR)/SCENE_1.BMP" "$(DEMO_DIR)/SCENE_1_C_1.BMP" && \
	  cmp -s "$(DEMO_DIR)/SCENE_2.BMP" "$(DEMO_DIR)/SCENE_1_C_2.BMP" && \
	  echo "The split frames equal the generated ones."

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
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz $(BENCH_BUILD)

# libFuzzer targets (clang), each run for FUZZ_SECONDS with the limits of its fuzz/*.options file.
# The seed corpora and the regression fixtures are replayed by `make test` already.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= bmp tga jpeg probe options lines settings runs
fuzz:
	@scripts/install-deps.sh $(BUILD_PACKAGES) clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVX_BUILD_FUZZ=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do fuzz/run-fuzzer.sh $$t $(FUZZ_SECONDS) & done; wait
	@grep -H "stat::number_of_executed_units" build-fuzz/work/*.log
	@! ls build-fuzz/work/artifacts/*/* 2>/dev/null
