#!/bin/sh
# Runs one libFuzzer target with the limits of its .options file.
#   fuzz/run-fuzzer.sh <target> <seconds> [more libFuzzer flags...]
# Needs the fuzz build (clang, into the fuzz preset's folder, FUZZ_BUILD by default):
#   cmake --preset fuzz && cmake --build --preset fuzz
# The growing corpus lives in $FUZZ_WORK/corpus/<target> (default $FUZZ_BUILD/work), findings in
# $FUZZ_WORK/artifacts/<target>/, the log in $FUZZ_WORK/<target>.<FUZZ_INSTANCE>.log. Several instances of one target
# share the corpus folder (libFuzzer reloads it), so two of them fuzz together.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
target=$1
seconds=$2
shift 2
build=${FUZZ_BUILD:-$(cmake -DPRESET=fuzz -P "$here/../cmake/VxPresetDir.cmake")}
work=${FUZZ_WORK:-$build/work}
exe=$build/fuzz/fuzz_$target
[ -x "$exe" ] || { echo "no $exe: build the fuzz targets first" >&2; exit 2; }
mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
flags=""
if [ -f "$here/fuzz_$target.options" ]; then
  flags=$(sed -n 's/^[[:space:]]*\([a-z_]*\)[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/-\1=\2/p' "$here/fuzz_$target.options")
fi
seeds=$build/fuzz/seeds/$target
instance=${FUZZ_INSTANCE:-0}
cd "$work"
# shellcheck disable=SC2086
exec "$exe" $flags -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/$target/" "$@" "$work/corpus/$target" "$seeds" \
  >"$work/$target.$instance.log" 2>&1
