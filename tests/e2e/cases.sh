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
  "displays_under_openbox      openbox  displays_shown"
  "displays_under_twm          twm      displays_shown"
  "displays_without_wm         none     displays_shown"
  "displays_at_1_5             openbox  displays_shown 1.5"
  "displays_at_first_start     openbox  displays_shown 1 first"
  "displays_at_first_under_twm twm      displays_shown 1 first"
  "composite_window_every_time openbox  composite_appears 5"
  "large_window_fits           openbox  large_window_fits"
  "small_frame_at_1_5          openbox  small_frame_no_bars 1.5"
  "odd_frame_at_1_5            openbox  small_frame_no_bars 1.5 63x81"
  "odd_frame_at_1_5_under_twm  twm      small_frame_no_bars 1.5 63x81"
  "odd_frame_at_1_5_without_wm none     small_frame_no_bars 1.5 63x81"
  "small_composite_at_1_5      openbox  small_composite_no_bars 1.5"
  "dialog_reopens_in_place     openbox  dialog_reopens_in_place"
  "dialog_reopens_under_twm    twm      dialog_reopens_in_place"
  "dialog_reopens_without_wm   none     dialog_reopens_in_place"
  "run_stopped_by_esc          openbox  run_stopped escape"
  "run_stopped_by_close_box    openbox  run_stopped close"
  "parity_even_rows            openbox  parity_rows e"
  "parity_odd_rows             openbox  parity_rows o"
  "parity_rows_without_wm      none     parity_rows e"
  "parity_rows_at_scale_2      openbox  parity_rows o 2"
  "parity_rows_at_scale_1_5    openbox  parity_rows e 1.5"
  "parity_menu_changes_rows    openbox  parity_menu"
  "parity_full_screen          openbox  parity_full_screen"
  "full_screen_on_top_twm      twm      full_screen_on_top"
  "full_screen_on_top_twm_1_5  twm      full_screen_on_top 1.5"
  "full_screen_on_top_openbox  openbox  full_screen_on_top 1.5"
  "full_screen_on_top_no_wm    none     full_screen_on_top"
  "places_across_starts        openbox  places_across_starts"
  "places_across_starts_twm    twm      places_across_starts"
  "places_across_starts_no_wm  none     places_across_starts"
  "places_at_1_5               openbox  places_across_starts 1.5"
  "places_at_1_5_under_twm     twm      places_across_starts 1.5"
  "places_at_1_5_without_wm    none     places_across_starts 1.5"
  "opened_pair_by_path         openbox  opened_by_path pair"
  "opened_stereo_by_uri_twm    twm      opened_by_path stereo"
  "opened_composite_no_wm      none     opened_by_path composite"
  "opened_stereo_at_1_5        openbox  opened_by_path stereo 1.5"
  "empty_window_closes         openbox  empty_window_closes"
  "empty_window_at_1_5_twm     twm      empty_window_closes 1.5"
  "view_anaglyph_by_menu       openbox  view_anaglyph menu"
  "view_anaglyph_menu_twm      twm      view_anaglyph menu"
  "view_anaglyph_menu_no_wm    none     view_anaglyph menu"
  "view_anaglyph_at_1_5        openbox  view_anaglyph menu 1.5"
  "view_anaglyph_1_5_twm       twm      view_anaglyph settings 1.5"
  "view_anaglyph_from_settings none     view_anaglyph settings"
  "parity_columns_even         openbox  parity_pattern columns e"
  "parity_columns_odd_twm      twm      parity_pattern columns o"
  "parity_columns_no_wm        none     parity_pattern columns e"
  "parity_columns_at_1_5       openbox  parity_pattern columns o 1.5"
  "parity_columns_1_5_twm      twm      parity_pattern columns e 1.5"
  "parity_checkerboard         openbox  parity_pattern checkerboard o"
  "parity_checkerboard_twm_1_5 twm      parity_pattern checkerboard e 1.5"
)

DIALOG='Vellamorix 1\.3'

# A pair of frames A_1.BMP and A_2.BMP, and the program on them with Insert selected (at the
# scale factor PAIR_SCALE, 1 unless set).
pair_and_dialog() {
  image A_1.BMP "${1:-64x48}" 1
  image A_2.BMP "${1:-64x48}" 2
  start_x "$WM" 1280x800 "${PAIR_SCALE:-1}"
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
# its image pixel for pixel (at a scale factor too: the places are device pixels). The places come
# from the settings file, or on the first start (first: no settings file) are the default ones.
step_displays_shown() {
  local places="300 300 20 20 300 20"
  if [ "${2:-}" = first ]; then
    places="10 0 1 0 10 0"
  else
    printf 'Vellamorix version 1.3\n\n\n700 300\n300 300\n20 20\n300 20\n' >"$WORK/config/Vellamorix.ini"
  fi
  PAIR_SCALE=${1:-1} pair_and_dialog 120x90
  execute_answers
  local sw title file x y w p=($places)
  for sw in "show_composite Composite_(120x180x24) A_1_C.BMP ${p[0]} ${p[1]}" \
    "show_image1 Image_1_(120x90x24) A_1.BMP ${p[2]} ${p[3]}" "show_image2 Image_2_(120x90x24) A_2.BMP ${p[4]} ${p[5]}"; do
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

# client_is WID WIDTHxHEIGHT: the window's client has that size now.
client_is() { local g=($(geometry "$1")); [ "${g[2]}x${g[3]}" = "$2" ]; }

# A small frame's window at a scale factor shows no scroll bar: the whole client is the image,
# also where the size is an odd number of device pixels (at 1.5 not a whole number of logical ones).
# The screen is wide enough for the dialog, centred at the first start, to leave the window free.
step_small_frame_no_bars() {
  local size=${2:-200x150} w
  image A_1.BMP "$size" 1
  image A_2.BMP "$size" 2
  start_x "$WM" 1600x900 "$1"
  vx f1A_1.BMP f2A_2.BMP v1+
  w=$(window "Image 1 \\(${size}x24\\)")
  wait_for "a $size client" client_is "$w" "$size"
  wait_for "the image to cover the whole client" shows_image "$w" "$WORK/data/A_1.BMP"
}

# The same for a narrow Composite window, first shown with the placeholder: a size the window
# manager grants late for the placeholder must not be taken for the user's.
step_small_composite_no_bars() {
  red_blue_composite pn "$1"
  wait_for "a 64x80 client" client_is "$COMPOSITE" 64x80
  wait_for "the image to cover the whole client" shows_image "$COMPOSITE" "$WORK/data/R_1_C.BMP"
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

# other_window TITLE WID: a viewable window titled TITLE that is not WID (waits for one).
other_window() {
  wait_for "a second window titled '$1'" sh -c "xdotool search --onlyvisible --name '^($1)\$' 2>/dev/null | grep -vx '$2' | grep -q ."
  xdotool search --onlyvisible --name "^($1)\$" 2>/dev/null | grep -vx "$2" | head -n 1
}

# has_focus WID: the keyboard focus is on the window.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# A long wildcard run: Esc or the close box asks whether to stop; Yes ends the run after the job
# under way, the dialog stays open, and every Composite written is whole.
step_run_stopped() {
  # Enough pairs that the run is still under way when the key comes, whatever the machine's load
  # and however many jobs the run's workers take at once: the pairs are links to one picture.
  local i n=600
  convert -seed 3 -size 1600x1200 plasma:fractal -quality 90 "$WORK/P.JPG"
  for ((i = 100; i < 100 + n; i++)); do
    ln -s "$WORK/P.JPG" "$WORK/data/P${i}_1.JPG"
    ln -s "$WORK/P.JPG" "$WORK/data/P${i}_2.JPG"
  done
  start_x "$WM"
  vx 'f1P*_1.JPG' ti r
  DLG=$(window "$DIALOG")
  wait_for "the first Composite" sh -c "ls '$WORK/data' | grep -q _C.JPG"
  # The key once the dialog has the focus: openbox's close binding acts on the focused window.
  focus "$DLG"
  wait_for "the dialog to have the focus" has_focus "$DLG"
  case $1 in
    escape) press Escape ;;
    close) press alt+F4 ;;  # openbox's close request, as from the close box
  esac
  # Return once the question has the keyboard focus: pressed earlier, it would reach the dialog.
  # The question bears the dialog's title.
  local question
  question=$(other_window "$DIALOG" "$DLG")
  wait_for "the question to have the focus" has_focus "$question"
  press Return
  wait_for "the question to close" sh -c "! xwininfo -id $question 2>/dev/null | grep -q IsViewable"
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

# --- The Composite window's row parity: a red Image 1 and a blue Image 2 (64 x 40 each), so the
# Composite's even rows are red and its odd rows blue.
red_blue_composite() {
  convert -size 64x40 xc:red -type TrueColor "BMP3:$WORK/data/R_1.BMP"
  convert -size 64x40 xc:blue -type TrueColor "BMP3:$WORK/data/R_2.BMP"
  start_x "$WM" 1280x800 "${2:-1}"
  vx f1R_1.BMP f2R_2.BMP vc+ ti "$1" r
  COMPOSITE=$(window 'Composite \(64x80x24\)')
}
# column_true X TOP HEIGHT e|o: down the screen's column X from row TOP, the Composite's rows are
# there one screen row each, red (Image 1) on the even or odd screen rows and blue on the others:
# all 80 of them, red first.
column_true() {
  convert "$WORK/root.png" -crop "1x$3+$1+$2" +repage -depth 8 txt:- |
    sed -n 's/^0,\([0-9]*\):.*#\(......\).*/\1 \2/p' |
    awk -v top="$2" -v want="$([ "$4" = e ] && echo 0 || echo 1)" '
      $2 == "FF0000" || $2 == "0000FF" {
        y = top + $1; red = $2 == "FF0000"; n++
        if (n == 1 && !red) bad++
        if ((y % 2 == want) != red) bad++
        if (last != "" && y != last + 1) bad++
        last = y
      }
      END { exit !(n == 80 && !bad) }'
}
# rows_true WID e|o: column_true down the window's picture, as the screen shows it, near its left
# and its right edge.
rows_true() {
  local g=($(geometry "$1")) x
  import -window root "$WORK/root.png" || return 1
  for x in 1 $((g[2] - 2)); do
    column_true $((g[0] + x)) "${g[1]}" "${g[3]}" "$2" || return 1
  done
}
# moved_to WID X Y: the window's client area is at X, Y (on the screen's device pixels).
moved_to() { local g=($(geometry "$1")); [ "${g[0]}" = "$2" ] && [ "${g[1]}" = "$3" ]; }
# The request goes again when the window is not there after a few seconds: on a loaded machine
# the window manager now and then drops a move it gets while it is busy with the window.
move_window() {
  local attempt i
  for attempt in 1 2 3; do
    timeout 5 xdotool windowmove --sync "$1" "$2" "$3" 2>/dev/null || xdotool windowmove "$1" "$2" "$3"
    for ((i = 0; i < E2E_TIMEOUT * 10 / 3; i++)); do
      moved_to "$1" "$2" "$3" && { xdotool windowraise "$1"; return 0; }
      sleep 0.1
    done
  done
  fail "timed out waiting for the window at $2, $3"
}

# Shown with pe or po (at a scale factor), moved by xdotool to rows 100, 101, 102 and 103: every
# row of the picture keeps its colour's parity, at 1.5 too (the window's height is odd there).
step_parity_rows() {
  red_blue_composite "p$1" "${2:-1}"
  local y
  for y in 100 101 102 103; do
    move_window "$COMPOSITE" 1180 "$y"
    wait_for "rows of parity $1 at row $y" rows_true "$COMPOSITE" "$1"
  done
}

# The context menu (a right click on the picture) changes the parity at once; Save Exit keeps it.
step_parity_menu() {
  red_blue_composite pe
  move_window "$COMPOSITE" 1180 101
  wait_for "even rows" rows_true "$COMPOSITE" e
  click "$COMPOSITE" 20 20 3
  sleep 0.5  # the menu opens; its second entry is "Image 1 on odd screen rows"
  press Down Down Return
  wait_for "odd rows after the menu" rows_true "$COMPOSITE" o
  move_window "$COMPOSITE" 1180 102
  wait_for "odd rows after a move" rows_true "$COMPOSITE" o
  click_control "$(window "$DIALOG")" save_exit
  vx_exit || fail "Save Exit ended with status $?"
  grep -qx 'ROWPARITY ODD' "$WORK/config/Vellamorix.ini" || fail "the settings file does not keep the odd rows"
}

# screen_rows_true e|o: column_true down the middle of the whole screen.
screen_rows_true() {
  import -window root "$WORK/root.png" && column_true 620 0 800 "$1" && column_true 660 0 800 "$1"
}
# picture_centred: on the whole 1280 x 800 screen the 64 x 81 picture (the parity's extra row
# included) is centred on black.
picture_centred() {
  import -window root "$WORK/root.png" || return 1
  local left top
  left=$(convert "$WORK/root.png" -crop "1280x1+0+420" +repage -depth 8 txt:- | grep -m1 -n '#\(FF0000\|0000FF\)' | cut -d: -f1)
  top=$(convert "$WORK/root.png" -crop "1x800+640+0" +repage -depth 8 txt:- | grep -m1 -n '#\(FF0000\|0000FF\)' | cut -d: -f1)
  [ -n "$left" ] && [ -n "$top" ] || return 1
  # txt: lines count from 2 (a header line first); the shift puts the picture one row lower or not.
  # At a fractional scale the picture is drawn one device column left of the centre.
  { [ $((left - 2)) = 608 ] || { [ "$SCALE" != 1 ] && [ $((left - 2)) = 607 ]; }; } && { [ $((top - 2)) = 359 ] || [ $((top - 2)) = 360 ]; } &&
    convert "$WORK/root.png" -format '%[pixel:p{5,5}]' info: | grep -Eqx 'black|srgb\(0,0,0\)'
}

# F11 and a double click put the Composite on the whole screen, centred and parity-true; F11 and
# Esc give the window back where it was, as large as it was, still shown.
step_parity_full_screen() {
  red_blue_composite pe
  move_window "$COMPOSITE" 1180 101
  wait_for "even rows" rows_true "$COMPOSITE" e
  local before
  before=$(geometry "$COMPOSITE")
  local how
  for how in key double_click; do
    if [ $how = key ]; then focus "$COMPOSITE"; press F11; else xdotool mousemove --window "$COMPOSITE" 20 20 click --repeat 2 1; fi
    wait_for "full screen ($how)" sh -c "[ \"\$(xwininfo -id $COMPOSITE | awk '/Width:/{w=\$2} /Height:/{h=\$2} END{print w\"x\"h}')\" = 1280x800 ]"
    wait_for "a centred picture ($how)" picture_centred
    wait_for "even rows on the whole screen ($how)" screen_rows_true e
    focus "$COMPOSITE"
    if [ $how = key ]; then press F11; else press Escape; fi
    wait_for "the window as it was" sh -c "[ \"\$(xwininfo -id $COMPOSITE | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width:/{w=\$2} /Height:/{h=\$2} END{print x, y, w, h}')\" = '$before' ]"
    viewable "$COMPOSITE" || fail "the window was hidden"
    wait_for "even rows in the window again" rows_true "$COMPOSITE" e
  done
}

# Full screen (F11) puts the Composite above every other window and gives it the focus, under
# any window manager: the dialog and both frame windows lie over the screen's centre, and the
# picture is seen there, centred and parity-true; Esc, pressed without choosing a window, gives
# the window back.
step_full_screen_on_top() {
  # The dialog (about 532 x 311 at scale 1) and the 64 x 40 frame windows over the centre.
  printf 'Vellamorix version 1.3\n\n\n380 250\n20 20\n600 380\n610 390\n' >"$WORK/config/Vellamorix.ini"
  convert -size 64x40 xc:red -type TrueColor "BMP3:$WORK/data/R_1.BMP"
  convert -size 64x40 xc:blue -type TrueColor "BMP3:$WORK/data/R_2.BMP"
  start_x "$WM" 1280x800 "${1:-1}"
  vx f1R_1.BMP f2R_2.BMP vc+ v1+ v2+ ti pe r
  COMPOSITE=$(window 'Composite \(64x80x24\)')
  window 'Image 2 \(64x40x24\)' >/dev/null
  DLG=$(window "$DIALOG")
  local before
  before=$(geometry "$COMPOSITE")
  focus "$COMPOSITE"
  wait_for "the Composite window to have the focus" has_focus "$COMPOSITE"
  press F11
  wait_for "full screen" sh -c "[ \"\$(xwininfo -id $COMPOSITE | awk '/Width:/{w=\$2} /Height:/{h=\$2} END{print w\"x\"h}')\" = 1280x800 ]"
  wait_for "a centred picture above the other windows" picture_centred
  wait_for "even rows on the whole screen" screen_rows_true e
  wait_for "the full screen window to have the focus" has_focus "$COMPOSITE"
  press Escape
  wait_for "the window as it was ($before)" sh -c "[ \"\$(xwininfo -id $COMPOSITE | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width:/{w=\$2} /Height:/{h=\$2} END{print x, y, w, h}')\" = '$before' ]"
  viewable "$COMPOSITE" || fail "the window was hidden"
}

# The places of every window come back after a start and Save Exit, whatever the window manager
# adds: from a settings file with the first start's places (the display windows on the screen's top
# edge), and from one with places inside the screen.
step_places_across_starts() {
  local places i now
  image A_1.BMP 64x48 1
  image A_2.BMP 64x48 2
  # A screen wide enough for the dialog at each place, also at 1.5 (a place that leaves the dialog
  # partly off the screen is moved into it, which is no drift).
  start_x "$WM" 1600x1000 "${1:-1}"
  for places in '400 200\n10 0\n1 0\n10 0' '300 250\n700 40\n0 400\n350 500'; do
    printf "Vellamorix version 1.3\n\n\n$places\nIDC_DISPLAYCOMPOSITE\nIDC_DISPLAYFRAME1\nIDC_DISPLAYFRAME2\nIDC_FUNCINSERT\n" >"$WORK/config/Vellamorix.ini"
    cp "$WORK/config/Vellamorix.ini" "$WORK/expected.ini"
    for i in 1 2; do
      vx f1A_1.BMP f2A_2.BMP
      DLG=$(window "$DIALOG")
      window 'Image 1 \(64x48x24\)' >/dev/null
      window 'Image 2 \(64x48x24\)' >/dev/null
      window 'Composite \([0-9x]*\)' >/dev/null
      sleep 0.5  # the window manager's placement settles
      click_control "$DLG" save_exit
      vx_exit || fail "start $i ended with status $?"
      cmp -s "$WORK/expected.ini" "$WORK/config/Vellamorix.ini" ||
        fail "start $i moved a window: $(diff "$WORK/expected.ini" "$WORK/config/Vellamorix.ini" | tr '\n' ' ')"
    done
  done
}

# Files opened as a file manager opens them (vellamorix %F, or a file: URI): a pair given in
# either order, a stereo source (a PNS whose name holds a space, by URI) or a Composite lands in
# its fields, its windows show it, and Execute composes or splits it.
step_opened_by_path() {
  # The windows apart (the first start's places lay them over each other).
  cp "$(dirname "${BASH_SOURCE[0]}")/../../scripts/demo-places.ini" "$WORK/config/Vellamorix.ini"
  start_x "$WM" 1280x800 "${2:-1}"
  local w
  case $1 in
    pair)
      image A_1.BMP 64x48 1
      image A_2.BMP 64x48 2
      vx "$WORK/data/A_2.BMP" "$WORK/data/A_1.BMP"
      wait_for "Image 1 to show A_1.BMP" shows_image "$(window 'Image 1 \(64x48x24\)')" "$WORK/data/A_1.BMP"
      wait_for "Image 2 to show A_2.BMP" shows_image "$(window 'Image 2 \(64x48x24\)')" "$WORK/data/A_2.BMP"
      click_control "$(window "$DIALOG")" execute
      wait_for "the Composite written" test -s "$WORK/data/A_1_C.BMP"
      ;;
    stereo)
      # The left eye red, the right one blue: a PNS holds the right eye on its left half.
      convert -size 64x40 xc:red -type TrueColor "BMP3:$WORK/red.bmp"
      convert -size 64x40 xc:blue -type TrueColor "BMP3:$WORK/blue.bmp"
      convert -size 64x40 xc:blue -size 64x40 xc:red +append "PNG24:$WORK/data/my trip.pns"
      vx "file://$WORK/data/my%20trip.pns"
      wait_for "Image 1 to show the left eye" shows_image "$(window 'Image 1 \(64x40x24\)')" "$WORK/red.bmp"
      wait_for "Image 2 to show the right eye" shows_image "$(window 'Image 2 \(64x40x24\)')" "$WORK/blue.bmp"
      click_control "$(window "$DIALOG")" execute
      wait_for "the Composite written" sh -c "ls '$WORK/data' | grep -qix 'my trip_C.png'"
      ;;
    composite)
      image S_C.BMP 64x48 3
      vx "$WORK/data/S_C.BMP"
      wait_for "the Composite window to show S_C.BMP" shows_image "$(window 'Composite \(64x48x24\)')" "$WORK/data/S_C.BMP"
      click_control "$(window "$DIALOG")" execute
      wait_for "the frames written" sh -c "test -s '$WORK/data/S_C_1.BMP' && test -s '$WORK/data/S_C_2.BMP'"
      ;;
  esac
  vx_alive || fail "the program ended"
}

# An empty display window (no name: the placeholder) is as large as its title and close box
# need; closed by the window manager's close request (or Esc in it), it is hidden and its switch
# goes off, so that the first click on the switch shows it again.
step_empty_window_closes() {
  start_x "$WM" 1280x800 "${1:-1}"
  vx vc+
  local w
  w=$(window 'Composite \(10x10x24\)')
  wait_for "a 240x60 client" client_is "$w" 240x60
  DLG=$(window "$DIALOG")
  focus "$w"
  wait_for "the empty window to have the focus" has_focus "$w"
  # openbox's close request, as from the close box; elsewhere Esc in the window.
  if [ "$WM" = openbox ]; then press alt+F4; else press Escape; fi
  wait_for "the window to close" sh -c "! xwininfo -id $w | grep -q IsViewable"
  click_control "$DLG" show_composite
  wait_for "the window shown again by one click" viewable "$w"
}

# --- View as. The red-cyan anaglyph of the Composite's two eyes is drawn pixel for pixel as
# ffmpeg's stereo3d filter makes it (arcd, Dubois) from the pair side by side; chosen in the
# Composite window's menu (View as, its second entry) or read from the settings file, and kept
# by Save Exit.
step_view_anaglyph() {
  command -v ffmpeg >/dev/null || { echo "SKIP: ffmpeg is missing (make test installs it)"; exit 77; }
  image A_1.BMP 64x48 1
  image A_2.BMP 64x48 2
  convert "$WORK/data/A_1.BMP" "$WORK/data/A_2.BMP" +append "PNG24:$WORK/pair.png"
  ffmpeg -v error -nostdin -y -i "$WORK/pair.png" -vf stereo3d=sbsl:arcd -pix_fmt rgb24 "$WORK/anaglyph.png" ||
    fail "ffmpeg made no anaglyph"
  # The windows apart, also at 1.5: the Composite window at the top left, the dialog below it.
  printf 'Vellamorix version 1.3\n\n\n200 330\n20 20\n300 20\n500 20\n' >"$WORK/config/Vellamorix.ini"
  [ "$1" = settings ] && echo 'VIEW ANAGLYPH' >>"$WORK/config/Vellamorix.ini"
  start_x "$WM" 1280x800 "${2:-1}"
  vx f1A_1.BMP f2A_2.BMP vc+ ti r
  COMPOSITE=$(window 'Composite \(64x96x24\)')
  if [ "$1" = menu ]; then
    wait_for "the Composite as written" shows_image "$COMPOSITE" "$WORK/data/A_1_C.BMP"
    # Its menu: the three parity entries, View as, and in it As written, then Anaglyph. Each key
    # once the menu it is for is open.
    click "$COMPOSITE" 20 20 3
    wait_for "the menu" popups_open 1
    press Down Down Down Down Right
    wait_for "the View as menu" popups_open 2
    press Down Return
    wait_for "the menus to close" popups_open 0
  fi
  wait_for "a 64x48 client" client_is "$COMPOSITE" 64x48
  wait_for "the anaglyph pixel for pixel" shows_image "$COMPOSITE" "$WORK/anaglyph.png"
  click_control "$(window "$DIALOG")" save_exit
  vx_exit || fail "Save Exit ended with status $?"
  grep -qx 'VIEW ANAGLYPH' "$WORK/config/Vellamorix.ini" || fail "the settings file does not keep the view"
}

# popups_open N: the program has N menus open (its windows that the window manager leaves alone).
popups_open() {
  local w n=0
  for w in $(xdotool search --onlyvisible --classname vellamorix 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && n=$((n + 1))
  done
  [ "$n" = "$1" ]
}

# pattern_true WID rows|columns|checkerboard e|o COUNT: the window's client area, as the screen
# shows it, holds the red-blue Composite's COUNT pixels one screen pixel each, red (Image 1) where
# the screen's row, column or x + y has the parity and blue elsewhere.
pattern_true() {
  local g=($(geometry "$1"))
  import -window root "$WORK/root.png" || return 1
  convert "$WORK/root.png" -crop "${g[2]}x${g[3]}+${g[0]}+${g[1]}" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\):.*#\(......\).*/\1 \2 \3/p' |
    awk -v left="${g[0]}" -v top="${g[1]}" -v kind="$2" -v want="$([ "$3" = e ] && echo 0 || echo 1)" -v n="$4" '
      $3 == "FF0000" || $3 == "0000FF" {
        x = left + $1; y = top + $2; count++
        at = kind == "rows" ? y : kind == "columns" ? x : x + y
        if ((at % 2 == want) != ($3 == "FF0000")) bad++
      }
      END { exit !(count == n && !bad) }'
}

# Columns and checkerboard with pe or po (at a scale factor): moved by xdotool to the columns 100,
# 101, 102 and 103 (and two rows), every pixel of the picture keeps its eye's parity on the screen.
step_parity_pattern() {
  local kind=$1 letter
  case $kind in columns) letter=c ;; checkerboard) letter=k ;; esac
  convert -size 64x40 xc:red -type TrueColor "BMP3:$WORK/data/R_1.BMP"
  convert -size 64x40 xc:blue -type TrueColor "BMP3:$WORK/data/R_2.BMP"
  start_x "$WM" 1280x800 "${3:-1}"
  vx f1R_1.BMP f2R_2.BMP vc+ "l$letter" ti "p$2" r
  COMPOSITE=$(window 'Composite \(128x40x24\)')
  local x y
  for x in 100 101 102 103; do
    for y in 500 501; do
      move_window "$COMPOSITE" "$x" "$y"
      wait_for "$kind of parity $2 at $x, $y" pattern_true "$COMPOSITE" "$kind" "$2" 5120
    done
  done
}
