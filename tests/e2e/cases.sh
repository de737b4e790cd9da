# The end-to-end cases: one line each, then the steps they run. A line is: the case's name (ctest
# runs it as E2E.<name>), the window manager (openbox, twm or none), the step function step_<step>
# below and its arguments. Helpers: harness.sh.
CASES=(
  # name                       wm       step and arguments
  "help_closes_on_esc          openbox  help_closes escape"
  "help_closes_on_click_inside none     help_closes inside"
  "help_closes_on_click_out    openbox  help_closes outside"
  "help_closes_on_focus_loss   openbox  help_closes focus"
  "enter_after_execute         openbox  enter_runs_execute"
  "displays_without_wm         none     displays_shown"
)

DIALOG='Vellamorix 1\.3'

# A pair of frames A_1.BMP and A_2.BMP, and the program on them with Insert selected.
pair_and_dialog() {
  image A_1.BMP "${1:-64x48}" 1
  image A_2.BMP "${1:-64x48}" 2
  start_x "$WM"
  vx f1A_1.BMP f2A_2.BMP ti "${@:2}"
  DLG=$(window "$DIALOG")
}
# Execute works: a click on it writes the Composite.
execute_answers() {
  rm -f "$WORK/data/A_1_C.BMP"
  click_control "$DLG" execute
  wait_for "the Composite written" test -s "$WORK/data/A_1_C.BMP"
}

# A right click on Execute opens its help pop-up; it closes by Esc, by a click inside or outside
# it, or when the dialog loses the focus, and the dialog answers the next click.
step_help_closes() {
  pair_and_dialog 64x48 v1+
  click_control "$DLG" execute 3
  local popup
  popup=$(window 'Help pop-up')
  case $1 in
    escape) press Escape ;;
    inside) click "$popup" 5 5 ;;
    outside) click_control "$DLG" empty ;;
    focus) focus "$(window 'Image 1 .*')" ;;
  esac
  no_window 'Help pop-up'
  execute_answers
}

# Enter runs Execute, also right after a click on Execute.
step_enter_runs_execute() {
  pair_and_dialog
  execute_answers
  rm "$WORK/data/A_1_C.BMP"
  press Return
  wait_for "the Composite written by Enter" test -s "$WORK/data/A_1_C.BMP"
  [ "$(xdotool getwindowname "$DLG")" = "Vellamorix 1.3" ] || fail "the dialog is gone"
}

# outer_at WID X Y: the window's outer rectangle (its client plus the frame the window manager
# says it adds, or 4, 23 without one) has its top-left corner at X, Y.
outer_at() {
  local g=($(geometry "$1")) e=(4 4 23 4)
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d ,) || true
  [ -n "$extents" ] && e=($extents)
  [ $((g[0] - e[0])) -eq "$2" ] && [ $((g[1] - e[2])) -eq "$3" ] ||
    fail "window $1 has its outer top-left at $((g[0] - e[0])), $((g[1] - e[2])), not $2, $3"
}

# The three display switches show each window at its place, framed by the window manager, with
# its image pixel for pixel.
step_displays_shown() {
  printf 'Vellamorix version 1.3\n\n\n700 300\n300 300\n20 20\n300 20\n' >"$WORK/config/Vellamorix.ini"
  pair_and_dialog 120x90
  execute_answers
  local sw title file x y w
  for sw in "show_composite Composite_(120x180x24) A_1_C.BMP 300 300" "show_image1 Image_1_(120x90x24) A_1.BMP 20 20" \
    "show_image2 Image_2_(120x90x24) A_2.BMP 300 20"; do
    set -- $sw
    title=${2//_/ }
    click_control "$DLG" "$1"
    w=$(window "${title//[()]/\\&}")
    [ "$WM" = none ] || framed "$w" || fail "$title has no frame"
    outer_at "$w" "$4" "$5"
    wait_for "$title to show its image" shows_image "$w" "$WORK/data/$3"
  done
}

# The Composite window shows on every start.
step_composite_appears() {
  image A_1.BMP 64x48 1
  image A_2.BMP 64x48 2
  start_x "$WM"
  local i w
  for ((i = 1; i <= $1; i++)); do
    vx f1A_1.BMP f2A_2.BMP vc+ ti r
    w=$(window 'Composite \(64x96x24\)')
    wait_for "the Composite window to show its image (start $i)" shows_image "$w" "$WORK/data/A_1_C.BMP"
    focus "$(window "$DIALOG")"
    press Escape
    vx_exit || fail "start $i ended with status $?"
  done
}

# A small frame's window at a scale factor shows no scroll bar: the whole client is the image.
step_small_frame_no_bars() {
  image A_1.BMP 200x150 1
  image A_2.BMP 200x150 2
  start_x "$WM" 1280x800 "$1"
  vx f1A_1.BMP f2A_2.BMP v1+
  local w g
  w=$(window 'Image 1 \(200x150x24\)')
  g=($(geometry "$w"))
  [ "${g[2]}x${g[3]}" = 200x150 ] || fail "the window's client is ${g[2]}x${g[3]}, not 200x150"
  wait_for "the image to cover the whole client" shows_image "$w" "$WORK/data/A_1.BMP"
}

# A Composite larger than the screen: the window, frame included, stays inside the screen.
step_large_window_fits() {
  convert -size 3000x2000 gradient:red-blue -type TrueColor "BMP3:$WORK/data/A_1.BMP"
  convert -size 3000x2000 gradient:green-yellow -type TrueColor "BMP3:$WORK/data/A_2.BMP"
  start_x "$WM" 1920x1200
  vx f1A_1.BMP f2A_2.BMP vc+ ti r
  local w f
  w=$(window 'Composite \(3000x4000x24\)')
  f=($(geometry "$(frame "$w")"))
  [ "${f[0]}" -ge 0 ] && [ "${f[1]}" -ge 0 ] && [ $((f[0] + f[2])) -le 1920 ] && [ $((f[1] + f[3])) -le 1200 ] ||
    fail "the window's frame ${f[*]} leaves the 1920x1200 screen"
}

# The dialog opens where it was: the first start (closed by Esc, settings not written) where the
# settings file made then says, and each later one where Save Exit left it.
step_dialog_reopens_in_place() {
  start_x "$WM"
  local first="" now i
  for i in 1 2 3; do
    vx
    DLG=$(window "$DIALOG")
    sleep 0.5  # the window manager's placement settles
    now=$(geometry "$(frame "$DLG")" | cut -d' ' -f1,2)
    [ -z "$first" ] && first=$now
    [ "$now" = "$first" ] || fail "start $i opened the dialog at $now, not at $first"
    if [ $i = 1 ]; then focus "$DLG"; press Escape; else click_control "$DLG" save_exit; fi
    vx_exit || fail "start $i ended with status $?"
  done
}

# A long wildcard run: Esc or the close box asks whether to stop; Yes ends the run after the job
# under way, the dialog stays open, and every Composite written is whole.
step_run_stopped() {
  local i n=40
  convert -seed 3 -size 1600x1200 plasma:fractal -quality 90 "$WORK/data/P_1.JPG"
  for ((i = 10; i < 10 + n; i++)); do
    cp "$WORK/data/P_1.JPG" "$WORK/data/P${i}_1.JPG"
    cp "$WORK/data/P_1.JPG" "$WORK/data/P${i}_2.JPG"
  done
  rm "$WORK/data/P_1.JPG"
  start_x "$WM"
  vx 'f1P*_1.JPG' ti r
  DLG=$(window "$DIALOG")
  wait_for "the first Composite" sh -c "ls '$WORK/data' | grep -q _C.JPG"
  focus "$DLG"
  case $1 in
    escape) press Escape ;;
    close) press alt+F4 ;;  # openbox's close request, as from the close box
  esac
  window vellamorix >/dev/null
  press Return
  no_window vellamorix
  # The run ends after the job under way: the count of Composites settles.
  local made=-1 was=-2
  while [ "$made" != "$was" ]; do
    was=$made
    sleep 1
    made=$(files_made _C.JPG)
  done
  vx_alive || fail "the program ended"
  [ "$made" -lt "$n" ] || fail "the run went on to the end ($made Composites)"
  for f in "$WORK/data"/*_C.JPG; do identify "$f" >/dev/null 2>&1 || fail "$f is not whole"; done
  note "stopped after $made of $n pairs"
}
