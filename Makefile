# Entry points. Each target installs what is missing, configures, builds and runs. Plain `make`
# builds the programs (the build target). The builds are CMakePresets.json's: its configure presets
# hold the build folders and settings, its test and workflow presets the environment each suite runs
# in (sanitizer options, suppressions, a default time limit). A build by hand is the same:
# cmake --workflow --preset asan, ctest --preset asan.
.DEFAULT_GOAL := build
JOBS ?= $(shell nproc)
# How many compile jobs and tests at once, for cmake --build and ctest without -j.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
# A preset's build folder, read from CMakePresets.json when a recipe runs (after deps has made sure
# cmake is there).
preset_dir = $(shell cmake -DPRESET=$(1) -P cmake/VxPresetDir.cmake)
BUILD = $(call preset_dir,default)
BUILD_PACKAGES = cmake ninja-build g++ libjpeg62-turbo-dev libspng-dev zlib1g-dev libgtest-dev desktop-file-utils appstream groff-base \
                 shared-mime-info libglib2.0-bin \
                 libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev \
                 qt6-base-dev libgl-dev libxcb1-dev
# The end-to-end tests: a private X screen, real window managers, mouse and keyboard, captures.
# twm draws its title bars with the core X fonts of xfonts-base and does not start without them.
# ffmpeg's stereo3d filter is the definition the anaglyph view is compared with.
E2E_PACKAGES = xvfb xauth openbox twm xfonts-base xdotool imagemagick x11-utils ffmpeg
# Other programs' readers that check the stereo files and the Exif the programs write (the
# tests skip those checks where they are missing).
READER_PACKAGES = python3-pil libimage-exiftool-perl

.PHONY: deps e2e-deps reader-deps build test test-plain test-asan test-tsan package demo demo-cli demo-desktop screenshot clean fuzz \
        bench bench-scale bench-threads bench-display bench-display-run bench-desktop bench-png bench-layouts bench-align bench-batch \
        bench-gaps

deps:
	@scripts/install-deps.sh $(BUILD_PACKAGES)

e2e-deps:
	@scripts/install-deps.sh $(E2E_PACKAGES)

reader-deps:
	@scripts/install-deps.sh $(READER_PACKAGES)

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test-plain: deps e2e-deps reader-deps
	cmake --workflow --preset default

test-asan: deps e2e-deps reader-deps
	cmake --workflow --preset asan

# ThreadSanitizer over the suite (not part of `make test`; the tests it leaves out are the preset's).
test-tsan: deps
	cmake --workflow --preset tsan

# With a display: generates a stereo pair and opens it in the desktop program, composed with the
# three display windows on, at the places of the README's screenshot (scripts/demo-places.ini).
# Without one: the command-line demo below.
DEMO_DIR ?= $(BUILD)/demo
DEMO_ENV = VELLAMORIX_CONFIG_DIR="$(abspath $(DEMO_DIR))/config"
HAVE_DISPLAY = $(or $(QT_QPA_PLATFORM),$(DISPLAY),$(WAYLAND_DISPLAY))
demo:
	@$(MAKE) --no-print-directory $(if $(HAVE_DISPLAY),demo-desktop,demo-cli)

demo-desktop: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target vellamorix vellamorix-sample
	@rm -rf "$(DEMO_DIR)" && mkdir -p "$(DEMO_DIR)/config"
	@cp scripts/demo-places.ini "$(DEMO_DIR)/config/Vellamorix.ini"
	@$(BUILD)/vellamorix-sample "$(DEMO_DIR)"
	@echo "== vellamorix f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP vc+ v1+ v2+ ti r"
	@$(DEMO_ENV) $(BUILD)/vellamorix f1$(DEMO_DIR)/SCENE_1.BMP f2$(DEMO_DIR)/SCENE_2.BMP vc+ v1+ v2+ ti r

# Generates a stereo pair, composes it with vellamorix-cli and splits the Composite back. The
# settings file goes into the demo folder, so the demo leaves the user's settings alone.
demo-cli: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target vellamorix-cli vellamorix-sample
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

# The Debian packages vellamorix and vellamorix-cli from the release build, written here, then
# checked with lintian (which fails on an error). Install with apt install ./vellamorix_*.deb
# ./vellamorix-cli_*.deb (or the command-line package alone).
PACKAGE_PACKAGES = $(BUILD_PACKAGES) dpkg-dev fakeroot lintian
PACKAGE_DIR ?= .
package:
	@scripts/install-deps.sh $(PACKAGE_PACKAGES)
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target vellamorix vellamorix-cli vx_package_files
	@rm -rf $(BUILD)/packages
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/packages
	@cp $(BUILD)/packages/*.deb $(PACKAGE_DIR)/
	lintian --fail-on error $(BUILD)/packages/*.deb

# Benchmark: generates the data set, measures the jobs, their floors and the peers side by side,
# and writes bench/RESULTS.md. BENCH_ROUNDS sets the rounds of process runs (default 7).
BENCH_BUILD = $(call preset_dir,bench)
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev ffmpeg imagemagick python3 strace time xvfb openbox

bench:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench
	python3 bench/run_bench.py --build $(BENCH_BUILD)
	python3 bench/stereo_bench.py --build $(BENCH_BUILD)
	python3 bench/align_bench.py --build $(BENCH_BUILD)
	python3 bench/layout_bench.py --build $(BENCH_BUILD)
	python3 bench/scale_bench.py --build $(BENCH_BUILD)
	python3 bench/png_bench.py --build $(BENCH_BUILD)
	python3 bench/batch_bench.py --build $(BENCH_BUILD)
	python3 bench/gaps_bench.py --build $(BENCH_BUILD)
	@$(MAKE) --no-print-directory bench-display-run
	python3 bench/desktop_bench.py --build $(BENCH_BUILD)

# A wildcard run of 200 JPEG pairs worked on several at once, against the same run one job at a
# time, eight single-job processes at a time and eight ImageMagick processes; writes bench/BATCH.md.
bench-batch:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench -B $(BENCH_BUILD) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix-cli vx-benchgen vx-run
	python3 bench/batch_bench.py --build $(BENCH_BUILD)

# The cases where the program was found behind, each against its reference, side by side in one
# run (wildcard run, PNG, JPEG, MPO and BMP jobs, the system time of fresh pages); writes bench/GAPS.md.
bench-gaps:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench -B $(BENCH_BUILD) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix-cli vx-benchgen vx-run vx-floor vx-png
	python3 bench/gaps_bench.py --build $(BENCH_BUILD)

# A wildcard run typed into the desktop dialog against vellamorix-cli, displays off and on, on a
# private Xvfb screen under openbox; writes bench/DESKTOP_RESULTS.md.
bench-desktop:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target vellamorix vellamorix-cli
	python3 bench/desktop_bench.py --build $(BENCH_BUILD)

# The PNG figures alone: reads and writes against libspng, compression settings, the peers;
# rewrites the PNG section of bench/RESULTS.md.
bench-png:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target vellamorix-cli vx-benchgen vx-png vx-run
	python3 bench/png_bench.py --build $(BENCH_BUILD)

# Large folders only: wildcard compose and split runs over 200 and 20 000 files in one folder, and
# the cost of Delete Src's flush on a disk folder; writes bench/SCALE.md (a few minutes).
bench-scale:
	@scripts/install-deps.sh $(BUILD_PACKAGES) python3 strace time
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target vellamorix-cli
	python3 bench/scale_bench.py --build $(BENCH_BUILD)

# The pair alignment alone: a misaligned 4000 x 3000 JPEG pair composed with a+ against without,
# its steps in one process, and the residuals on the synthetic table; writes bench/ALIGN.md.
bench-align:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench -B $(BENCH_BUILD) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vellamorix-cli vx-align vx-run
	python3 bench/align_bench.py --build $(BENCH_BUILD)

# The parallel jobs alone (a quick step): each job with one thread and with the default budget
# against the one-thread floor; rewrites that section of bench/RESULTS.md.
# Every layout's compose and split (BMP and JPEG, 4000 x 3000) against its streamed floor and
# ffmpeg's stereo3d, and the eyes' JPEG coding errors; writes bench/LAYOUTS.md.
bench-layouts:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench -B $(BENCH_BUILD) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target vx-benchgen vx-job vx-layout-floor vx-run
	python3 bench/layout_bench.py --build $(BENCH_BUILD)

bench-threads:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target vellamorix-cli vx-benchgen vx-floor vx-job vx-run
	python3 bench/run_bench.py --build $(BENCH_BUILD) --threads-only

# The display window alone (a quick step): install and scroll on the offscreen platform.
DISPLAY_SCREENS = $(abspath tests/qt/offscreen_screens.json)
bench-display:
	@scripts/install-deps.sh $(BENCH_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench --target vx-bench-display
	@$(MAKE) --no-print-directory bench-display-run

bench-display-run:
	QT_QPA_PLATFORM=offscreen:configfile=$(DISPLAY_SCREENS) $(BENCH_BUILD)/bench/vx-bench-display | tee bench/DISPLAY_RESULTS.md

clean:
	rm -rf $(call preset_dir,all)

# libFuzzer targets (clang), each run for FUZZ_SECONDS with the limits of its fuzz/*.options file:
# every target the fuzz build made (fuzz/fuzz_<target>.cpp), or those FUZZ_TARGETS names.
# The seed corpora and the regression fixtures are replayed by `make test` already.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?=
FUZZ_BUILD = $(call preset_dir,fuzz)
fuzz:
	@scripts/install-deps.sh $(BUILD_PACKAGES) clang libclang-rt-14-dev
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@build="$(FUZZ_BUILD)"; \
	  targets="$(FUZZ_TARGETS)"; [ -n "$$targets" ] || targets=$$(ls "$$build/fuzz" | sed -n 's/^fuzz_//p'); \
	  for t in $$targets; do FUZZ_BUILD="$$build" fuzz/run-fuzzer.sh $$t $(FUZZ_SECONDS) & done; wait; \
	  grep -H "stat::number_of_executed_units" "$$build"/work/*.log && \
	  ! ls "$$build"/work/artifacts/*/* 2>/dev/null
