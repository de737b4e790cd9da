# Entry points. Each target installs what is missing, configures, builds and runs.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN_BUILD ?= build-asan
BUILD_PACKAGES = cmake ninja-build g++ libjpeg62-turbo-dev libgtest-dev desktop-file-utils appstream groff-base \
                 qt6-base-dev libgl-dev libxcb1-dev
# The end-to-end tests: a private X screen, real window managers, mouse and keyboard, captures.
E2E_PACKAGES = xvfb xauth openbox twm xdotool imagemagick x11-utils

.PHONY: deps e2e-deps build test test-plain test-asan demo demo-cli demo-desktop screenshot clean fuzz bench bench-scale \
        bench-threads bench-display bench-display-run bench-desktop

deps:
	@scripts/install-deps.sh $(BUILD_PACKAGES)

e2e-deps:
	@scripts/install-deps.sh $(E2E_PACKAGES)

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test-plain: build e2e-deps
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps e2e-deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(abspath tests/qt/lsan.supp) \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# With a display: generates a stereo pair and opens it in the desktop program, composed with the
# three display windows on. Without one: the command-line demo below.
DEMO_DIR ?= $(BUILD)/demo
DEMO_ENV = VELLAMORIX_CONFIG_DIR="$(abspath $(DEMO_DIR))/config"
HAVE_DISPLAY = $(or $(QT_QPA_PLATFORM),$(DISPLAY),$(WAYLAND_DISPLAY))
demo:
	@$(MAKE) --no-print-directory $(if $(HAVE_DISPLAY),demo-desktop,demo-cli)

demo-desktop: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellamorix vellamorix-sample
	@rm -rf "$(DEMO_DIR)" && mkdir -p "$(DEMO_DIR)/config"
	@$(BUILD)/vellamorix-sample "$(DEMO_DIR)"
	@echo "== vellamorix f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP vc+ v1+ v2+ ti r"
	@$(DEMO_ENV) $(BUILD)/vellamorix f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP vc+ v1+ v2+ ti r

# Generates a stereo pair, composes it with vellamorix-cli and splits the Composite back. The
# settings file goes into the demo folder, so the demo leaves the user's settings alone.
demo-cli: deps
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

# docs/screenshot.png from the desktop program under a private Xvfb screen.
SHOT_PACKAGES = xvfb xauth imagemagick twm
screenshot: build
	@scripts/install-deps.sh $(SHOT_PACKAGES)
	scripts/desktop-screenshot.sh $(BUILD)

# The plain build and the sanitizer build, one after the other.
test: test-plain test-asan

# Benchmark: generates the data set, measures the jobs, their floors and the peers side by side,
# and writes bench/RESULTS.md. BENCH_ROUNDS sets the rounds of process runs (default 7).
BENCH_BUILD ?= build-bench
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev ffmpeg imagemagick python3 strace xvfb openbox

bench:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/run_bench.py --build $(BENCH_BUILD)
	python3 bench/scale_bench.py --build $(BENCH_BUILD)
	@$(MAKE) --no-print-directory bench-display-run
	python3 bench/desktop_bench.py --build $(BENCH_BUILD)

# A wildcard run typed into the desktop dialog against vellamorix-cli, displays off and on, on a
# private Xvfb screen under openbox; writes bench/DESKTOP_RESULTS.md.
bench-desktop:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix vellamorix-cli
	python3 bench/desktop_bench.py --build $(BENCH_BUILD)

# Large folders only: wildcard compose and split runs over 200 and 20 000 files in one folder, and
# the cost of Delete Src's flush on a disk folder; writes bench/SCALE.md (a few minutes).
bench-scale:
	@scripts/install-deps.sh $(BUILD_PACKAGES) python3 strace
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix-cli
	python3 bench/scale_bench.py --build $(BENCH_BUILD)

# The parallel jobs alone (a quick step): each job with one thread and with the default budget
# against the one-thread floor; rewrites that section of bench/RESULTS.md.
bench-threads:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix-cli vx-benchgen vx-floor vx-job vx-run
	python3 bench/run_bench.py --build $(BENCH_BUILD) --threads-only

# The display window alone (a quick step): install and scroll on the offscreen platform.
DISPLAY_SCREENS = $(abspath tests/qt/offscreen_screens.json)
bench-display:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_BENCH=ON -DVX_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vx-bench-display
	@$(MAKE) --no-print-directory bench-display-run

bench-display-run:
	QT_QPA_PLATFORM=offscreen:configfile=$(DISPLAY_SCREENS) $(BENCH_BUILD)/bench/vx-bench-display | tee bench/DISPLAY_RESULTS.md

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
