#!/usr/bin/env bash
# Runs one end-to-end case of cases.sh on a private X screen:
#   VX_BUILD_DIR=build tests/e2e/run.sh CASE     (tests/e2e/run.sh --list names the cases)
# Exit status 0 when it passed, 1 when it failed, 77 when the X tools are missing (skipped).
# E2E_KEEP=1 keeps the case's folder (screens, program output) for a look afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh"
source "$here/cases.sh"

if [ "${1:-}" = --list ]; then
  for line in "${CASES[@]}"; do set -- $line; echo "$1"; done
  exit 0
fi
name=${1:?usage: run.sh CASE | --list}
for tool in Xvfb xdotool xwininfo xprop import compare convert identify openbox twm; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (make test installs it)"; exit 77; }
done
: "${VX_BUILD_DIR:?VX_BUILD_DIR names the build folder}"
row=""
for line in "${CASES[@]}"; do set -- $line; [ "$1" = "$name" ] && row=$line; done
[ -n "$row" ] || { echo "no case $name" >&2; exit 2; }
set -- $row
WM=$2
step=$3
shift 3

WORK=$(mktemp -d)
mkdir -m 700 "$WORK/run" "$WORK/config"
mkdir "$WORK/data"
trap cleanup EXIT
echo "$name ($WM): $step $*"
"step_$step" "$@"
echo "PASS: $name"
