# The end-to-end harness: a private Xvfb screen, a real window manager, the desktop program driven
# by xdotool, windows found and measured with xwininfo/xprop, screens captured with ImageMagick.
# Sourced by run.sh; the cases are in cases.sh.

E2E_TIMEOUT=${E2E_TIMEOUT:-30}  # seconds any one wait may last before the case fails
SCALE=1                         # the program's scale factor (QT_SCALE_FACTOR), set by start_x
APP_PID=""
XVFB_PID=""
WM_PID=""

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${WORK:-}" ] && [ -s "$WORK/app.log" ]; then echo "--- program output:" >&2; cat "$WORK/app.log" >&2; fi
  [ -n "${E2E_KEEP:-}" ] && echo "--- the case's folder is kept: $WORK" >&2
  exit 1
}
note() { echo "  $*"; }

cleanup() {
  local pid
  local i
  for pid in "$APP_PID" "$WM_PID" "$XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    # A process that does not end within 5 s of the request is killed: the case has its verdict.
    for ((i = 0; i < 50 && $(kill -0 "$pid" 2>/dev/null && echo 1 || echo 0); i++)); do sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { echo "  process $pid did not end on SIGTERM; killed" >&2; kill -KILL "$pid" 2>/dev/null || true; }
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${WORK:-}" ] && [ -z "${E2E_KEEP:-}" ] && rm -rf "$WORK"
  return 0
}

# Polls a command until it succeeds; fails the case with the message after E2E_TIMEOUT seconds.
wait_for() {
  local what=$1
  shift
  local i
  for ((i = 0; i < E2E_TIMEOUT * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  [ -n "${E2E_KEEP:-}" ] && import -window root "$WORK/root-at-fail.png"
  fail "timed out waiting for $what"
}

# start_x WM [WIDTHxHEIGHT] [SCALE]: the screen (Xvfb picks a free display), then the window
# manager (openbox, twm or none) once the server answers.
start_x() {
  local wm=$1 size=${2:-1280x800}
  SCALE=${3:-1}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_for "Xvfb to report its display" test -s "$WORK/display"
  export DISPLAY=":$(head -n 1 "$WORK/display")"
  case $wm in
    openbox)
      openbox --sm-disable >"$WORK/wm.log" 2>&1 &
      WM_PID=$!
      wait_for "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
      ;;
    twm)
      # Windows at the place the program asks for, as twm users set it up.
      printf 'UsePPosition "on"\nRandomPlacement\nNoGrabServer\n' >"$WORK/twmrc"
      twm -f "$WORK/twmrc" >"$WORK/wm.log" 2>&1 &
      WM_PID=$!
      wait_for "twm" sh -c 'xwininfo -root -children | grep -q "children:" && [ "$(xwininfo -root -children | grep -c "^ *0x")" -gt 0 ]'
      ;;
    none) ;;
    *) fail "unknown window manager $wm" ;;
  esac
  # With the first key sent through XTEST the server tells every client that the keyboard map
  # changed (only then): openbox then grabs its key bindings anew, and a binding's key sent at
  # that moment (a case's alt+F4) was lost now and then under load. That first key is sent here,
  # before the program starts.
  xdotool key shift
}

# vx ARGS...: starts the desktop program in the data folder, output to app.log. Its home is the
# case's own, so that nothing the toolkit keeps there reaches the user's.
vx() {
  mkdir -p "$WORK/home"
  (cd "$WORK/data" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/run" VELLAMORIX_CONFIG_DIR="$WORK/config" \
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
    QT_SCALE_FACTOR="$SCALE" QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough "$VX_BUILD_DIR/vellamorix" "$@") \
    >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
}
# vx_exit: waits for the program to end; its exit status.
vx_exit() {
  wait_for "the program to end" sh -c "! kill -0 $APP_PID 2>/dev/null"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=""
  return $status
}
vx_alive() { kill -0 "$APP_PID" 2>/dev/null; }

# A viewable window whose title matches the regular expression exactly (first one found).
find_window() { xdotool search --onlyvisible --name "^($1)\$" 2>/dev/null | head -n 1; }
window() {
  wait_for "a window titled '$1'" sh -c "xdotool search --onlyvisible --name '^($1)\$' >/dev/null 2>&1"
  find_window "$1"
}
no_window() { wait_for "no window titled '$1'" sh -c "! xdotool search --onlyvisible --name '^($1)\$' >/dev/null 2>&1"; }
# Whether a window is mapped and viewable now.
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# geometry WID: "x y width height" of the window itself, x and y on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# frame WID: the window's outermost ancestor below the root (itself when nobody reparented it).
frame() {
  local w parent root
  w=$(printf '0x%x' "$1")
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  while parent=$(xwininfo -id "$w" -tree | awk '/Parent window id:/{print $4}') && [ -n "$parent" ] && [ "$parent" != "$root" ]; do
    w=$parent
  done
  echo "$w"
}
framed() { [ "$(frame "$1")" != "$(printf '0x%x' "$1")" ]; }

# Mouse and keyboard through XTEST, as a user's: at a point of a window's own area.
click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; }
press() { xdotool key "$@"; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# The centre of a main dialog control in the dialog's client pixels, from its template rectangle
# (dialog units: x × 1.5, y × 1.625) at the scale factor.
declare -A CONTROL=(
  [composite]="60 0 242 12" [image1]="60 16 242 12" [image2]="60 32 242 12"
  [browse_composite]="315 0 34 12" [clear_composite]="303 3 8 9"
  [show_composite]="8 58 40 15" [show_image1]="51 58 40 15" [show_image2]="94 58 40 15"
  [insert]="165 113 44 12" [execute]="283 114 59 29" [help]="283 84 27 25" [save_exit]="316 84 27 25"
  [messages]="5 148 337 9" [empty]="300 150 40 8"
)
at() {
  local r=(${CONTROL[$1]})
  awk -v x="${r[0]}" -v y="${r[1]}" -v w="${r[2]}" -v h="${r[3]}" -v s="$SCALE" \
    'BEGIN{printf "%d %d\n", (x + w / 2) * 1.5 * s, (y + h / 2) * 1.625 * s}'
}
click_control() { local p=($(at "$2")); click "$1" "${p[0]}" "${p[1]}" "${3:-1}"; }

# capture WID FILE: the window's own area as the screen shows it.
capture() { import -window "$1" "$2"; }
# differing A B: how many pixels differ between two images of the same size.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }
# shows_image WID IMAGE: the window's top-left shows the image exactly, pixel for pixel.
shows_image() {
  local size
  size=$(identify -format '%wx%h' "$2")
  capture "$1" "$WORK/shot.png" || return 1
  convert "$WORK/shot.png" -crop "${size}+0+0" +repage "$WORK/crop.png" || return 1
  [ "$(identify -format '%wx%h' "$WORK/crop.png")" = "$size" ] && [ "$(differing "$WORK/crop.png" "$2")" = 0 ]
}

# image FILE WIDTHxHEIGHT: a 24-bit BMP frame with distinct pixels (the seed makes it repeatable).
image() { convert -seed "${3:-1}" -size "$2" plasma:fractal -type TrueColor "BMP3:$WORK/data/$1"; }
files_made() { ls "$WORK/data" | grep -c "$1" || true; }
