# shellcheck shell=sh disable=SC2154  # quelmar: set by the test that sources this
# What the xdotool tests share: a temporary folder, quelmar started in a real window, the window
# found, clicks, drags and keys sent to it, an --input script replayed through them, and the
# comparisons at the end. Sourced (". xdotool_lib.sh") by a test running under an X server
# (run_under_xvfb.sh); it skips the test (exit 77) when xdotool is not installed.
#   work                        a temporary folder, removed at exit
#   fail TEXT                   FAIL: TEXT on standard error, exit 1
#   xd_start OUT ERR ARGS...    quelmar (the variable `quelmar`) run with ARGS in the background,
#                               standard output to OUT, standard error to ERR (may be OUT); xd_pid
#   xd_window TITLE             waits for a shown window whose title holds TITLE (10 s at most),
#                               gives it the keyboard and lets it settle: xd_window is its id
#   xd_click X Y [BUTTON], xd_press X Y [BUTTON], xd_release X Y [BUTTON], xd_move X Y,
#   xd_drag X Y X2 Y2, xd_key NAME [MODIFIER...], xd_type TEXT, xd_sleep MS
#                               as a person does them in the window, X Y in pixels of the page
#   xd_replay SCRIPT REFERENCES plays an --input script in the window: its waits as sleeps, its
#                               pointer, wheel and key commands through xdotool; a turtle or pane
#                               named in it is found by the test's function xd_where NAME (echoes
#                               X Y), an answer by the test's xd_answer BUTTON [TEXT], a waitfor by
#                               its xd_waitfor NAME VALUE; `snapshot NAME` checks
#                               that the window shows REFERENCES/NAME (needs xd_picture_tool, the
#                               window_picture program; without it snapshots are not checked)
#   xd_wait_line FILE LINE [S]  waits until FILE holds the whole line LINE (S seconds at most,
#                               10 unless told); fails otherwise, showing FILE
#   xd_pixel X Y                the colour (RRGGBB) the window shows at X Y (needs xd_picture_tool)
#   xd_wait_pixel X Y COLOUR [S] waits until the window shows COLOUR (RRGGBB) at X Y, or, with
#                               COLOUR written !RRGGBB, anything else (S seconds at most, 10
#                               unless told); fails otherwise
#   xd_end [FILE]               waits for the run to end; fails when it failed (showing FILE)
#   xd_same REFERENCE GOT WHAT  fails unless the two files are the same bytes (GOT is kept in /tmp)
#   xd_same_output REF GOT      fails unless the two texts are the same (a diff otherwise)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }
xd_pid=""
xd_window=""
xd_picture_tool=""

xd_start() {
  _out="$1"
  _err="$2"
  shift 2
  if [ "$_out" = "$_err" ]; then
    "$quelmar" "$@" >"$_out" 2>&1 &
  else
    "$quelmar" "$@" >"$_out" 2>"$_err" &
  fi
  xd_pid=$!
}

xd_window() {
  xd_window=""
  for _ in $(seq 100); do
    xd_window="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)"
    [ -n "$xd_window" ] && break
    sleep 0.1
  done
  if [ -z "$xd_window" ]; then
    [ -n "$xd_pid" ] && kill "$xd_pid" 2>/dev/null
    fail "no window \"$1\""
  fi
  xdotool windowfocus --sync "$xd_window" 2>/dev/null || true
  sleep 0.5
}

xd_sleep() { sleep "$(echo "$1" | awk '{ print $1 / 1000 }')"; }

# The number xdotool gives a mouse button named as the input scripts name it.
xd_button() {
  case "${1:-left}" in
    left) echo 1 ;;
    middle) echo 2 ;;
    right) echo 3 ;;
    *) fail "no mouse button \"$1\"" ;;
  esac
}

xd_move() { xdotool mousemove --window "$xd_window" "$1" "$2"; }
# The wheel turned N notches at X Y, positive away from the user: X's buttons 4 (away) and 5.
xd_wheel() {
  if [ "$3" -gt 0 ]; then _b=4; _n="$3"; else _b=5; _n=$(( -$3 )); fi
  xdotool mousemove --window "$xd_window" "$1" "$2" click --repeat "$_n" --delay 50 "$_b"
}
xd_click() { xdotool mousemove --window "$xd_window" "$1" "$2" click "$(xd_button "${3:-left}")"; }
xd_press() { xdotool mousemove --window "$xd_window" "$1" "$2" mousedown "$(xd_button "${3:-left}")"; }
xd_release() { xdotool mousemove --window "$xd_window" "$1" "$2" mouseup "$(xd_button "${3:-left}")"; }
# Pressed, moved there in ten steps, released.
xd_drag() {
  xd_press "$1" "$2"
  for _i in 1 2 3 4 5 6 7 8 9 10; do
    xd_move "$(( $1 + ($3 - $1) * _i / 10 ))" "$(( $2 + ($4 - $2) * _i / 10 ))"
    sleep 0.02
  done
  xd_release "$3" "$4"
}

# A key named as the input scripts name it, with modifiers (shift, ctrl, alt).
xd_key() {
  _name="$1"
  shift
  case "$_name" in
    enter) _sym=Return ;;
    esc) _sym=Escape ;;
    tab) _sym=Tab ;;
    backspace) _sym=BackSpace ;;
    left) _sym=Left ;;
    right) _sym=Right ;;
    up) _sym=Up ;;
    down) _sym=Down ;;
    home) _sym=Home ;;
    end) _sym=End ;;
    pageup) _sym=Prior ;;
    pagedown) _sym=Next ;;
    insert) _sym=Insert ;;
    delete) _sym=Delete ;;
    space) _sym=space ;;
    pause) _sym=Pause ;;
    f[1-9] | f1[0-2]) _sym="F${_name#f}" ;;
    *) _sym="$_name" ;;
  esac
  for _m in "$@"; do _sym="$_m+$_sym"; done
  xdotool key --window "$xd_window" --clearmodifiers "$_sym"
}

xd_type() { xdotool type --window "$xd_window" --clearmodifiers "$1"; }

# WHERE of an input script (X Y, or a name the test's xd_where knows) as X Y; the words left over
# (the button and modifiers) follow.
xd_place() {
  case "$1" in
    [0-9]*) echo "$@" ;;
    *) _n="$1"; shift; echo "$(xd_where "$_n") $*" ;;
  esac
}

xd_replay() {
  _script="$1"
  _refs="$2"
  grep -v '^ *#' "$_script" | sed 's/ #.*//' | while read -r _cmd _rest; do
    # shellcheck disable=SC2046,SC2086  # the words of the line, one an argument each
    case "$_cmd" in
      '') ;;
      wait) xd_sleep "$_rest" ;;
      click) set -- $(xd_place $_rest); xd_click "$1" "$2" "${3:-left}" ;;
      press) set -- $(xd_place $_rest); xd_press "$1" "$2" "${3:-left}" ;;
      release) set -- $(xd_place $_rest); xd_release "$1" "$2" "${3:-left}" ;;
      move) set -- $(xd_place $_rest); xd_move "$1" "$2" ;;
      wheel) set -- $(xd_place $_rest); xd_wheel "$1" "$2" "$3" ;;
      waitfor) xd_waitfor $_rest ;;
      drag) set -- $(xd_place $_rest); _x="$1"; _y="$2"; shift 2; set -- $(xd_place "$@")
            xd_drag "$_x" "$_y" "$1" "$2" ;;
      # Each key's step is taken before the next comes, as a person's keys come.
      key) xd_key $_rest; sleep 0.1 ;;
      type) xd_type "$_rest" ;;
      answer) xd_answer $_rest ;;
      snapshot)
        if [ -n "$xd_picture_tool" ]; then
          "$xd_picture_tool" "$xd_window" "$_refs/$_rest" "/tmp/xdotool_$_rest" ||
            fail "the window does not show $_rest (it shows /tmp/xdotool_$_rest)"
        fi ;;
      *) fail "this replay does not know: $_cmd" ;;
    esac
  done || exit 1
}

xd_wait_line() {
  _tries=$(( ${3:-10} * 20 ))
  while ! grep -qxF "$2" "$1" 2>/dev/null; do
    _tries=$((_tries - 1))
    [ "$_tries" -gt 0 ] || fail "no line \"$2\" came: $(cat "$1")"
    sleep 0.05
  done
}

xd_pixel() { "$xd_picture_tool" --pixel "$xd_window" "$1" "$2"; }

xd_wait_pixel() {
  _tries=$(( ${4:-10} * 20 ))
  while :; do
    _got="$(xd_pixel "$1" "$2")"
    case "$3" in
      !*) [ -n "$_got" ] && [ "$_got" != "${3#!}" ] && return 0 ;;
      *) [ "$_got" = "$3" ] && return 0 ;;
    esac
    _tries=$((_tries - 1))
    [ "$_tries" -gt 0 ] || fail "the window shows $_got at $1 $2, not $3"
    sleep 0.05
  done
}

xd_end() {
  wait "$xd_pid" || fail "the run failed: $([ -n "${1:-}" ] && head -20 "$1")"
}

xd_same() {
  cmp -s "$1" "$2" && return 0
  cp "$2" "/tmp/xdotool_$(basename "$2")"
  fail "$3 differs from $(basename "$1") (kept in /tmp/xdotool_$(basename "$2"))"
}

xd_same_output() {
  diff -u "$1" "$2" || fail "the window run printed otherwise"
}
