#!/usr/bin/env bash
# Makes the README's screenshot from the desktop program itself: a generated sample pair is
# composed (Insert) with the three display windows on, on a private Xvfb screen, and the screen
# is saved as docs/screenshot.png.
#   scripts/desktop-screenshot.sh [BUILD_DIR]        (default: build)
# SHOT_OUT (default docs/screenshot.png), SHOT_WAIT (seconds before the shot, default 3) and
# SHOT_SIZE (screen size, default 1440x900: the dialog beside the windows) change the defaults. The settings go to a temporary
# folder, so the user's own are neither read nor written. Needs xvfb and imagemagick; twm, when
# installed, gives the windows title bars. `make screenshot` installs them and builds first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "desktop-screenshot.sh: no build folder ${1:-$root/build}" >&2; exit 1; }
out=${SHOT_OUT:-$root/docs/screenshot.png}
wait_seconds=${SHOT_WAIT:-3}
size=${SHOT_SIZE:-1440x900}

fail() { echo "desktop-screenshot.sh: $*" >&2; exit 1; }
for program in vellamorix vellamorix-sample; do
  [ -x "$build/$program" ] || fail "$build/$program is missing; build it first (cmake --build $build --target $program)"
done
command -v Xvfb >/dev/null || fail "Xvfb is missing (apt-get install xvfb)"
command -v import >/dev/null || fail "import is missing (apt-get install imagemagick)"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
wm_pid=""
cleanup() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/vellamorix-sample" "$work" >/dev/null || fail "vellamorix-sample could not write the sample pair"

# -displayfd: the server picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report a display within 10 seconds"
display=":$(head -n 1 "$work/display")"

# A plain window manager, where one is installed, gives the windows their title bars; it places
# each where the program asks.
if command -v twm >/dev/null; then
  printf 'UsePPosition "on"\nRandomPlacement\nNoGrabServer\nTitleFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nResizeFont "fixed"\nIconManagerFont "fixed"\n' >"$work/twmrc"
  DISPLAY=$display twm -f "$work/twmrc" >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi

mkdir -m 700 "$work/config"
# Window places for the shot (outer left and top: dialog, Composite, Image 1, Image 2), so the
# three display windows lie side by side rather than on the first places, one over the other.
# `make demo` opens its windows at the same places.
cp "$root/scripts/demo-places.ini" "$work/config/Vellamorix.ini"
DISPLAY=$display VELLAMORIX_CONFIG_DIR="$work/config" QT_QPA_PLATFORM=xcb \
  "$build/vellamorix" "f1$work/SCENE_1.BMP" "f2$work/SCENE_2.BMP" vc+ v1+ v2+ ti r &
app_pid=$!
sleep "$wait_seconds"
if ! kill -0 "$app_pid" 2>/dev/null; then
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  fail "vellamorix ended before the screenshot (exit status $status)"
fi

mkdir -p "$(dirname "$out")"
DISPLAY=$display import -window root "$out"
echo "Wrote $out"
