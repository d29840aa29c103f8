#!/bin/sh
# A slider, a button and a switch driven twice by the same input script, which names them: headless
# by quelmar itself and in a real window by xdotool. Both runs must print the same lines and end on
# the same snapshot, byte for byte.
#   controls_agree.sh QUELMAR FOLDER     (FOLDER holds controls.lgo, controls.script, controls.out)
set -u
quelmar="$1"
folder="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
cp "$folder/controls.lgo" "$folder/controls.script" "$work/"

# The middles of the controls the script names, in pixels of the page.
xd_where() {
  case "$1" in
    slider1) echo 175 111 ;;
    b1) echo 140 164 ;;
    switch1) echo 240 164 ;;
    *) fail "no control \"$1\" in this project" ;;
  esac
}

QUELMAR_BACKEND=headless "$quelmar" --seconds 6 --snapshot "$work/headless.png" \
  --input "$work/controls.script" run "$work/controls.lgo" >"$work/headless.out" 2>&1 \
  || fail "headless run: $(cat "$work/headless.out")"
diff -u "$folder/controls.out" "$work/headless.out" || fail "the headless run printed otherwise"

xd_start "$work/window.out" "$work/window.out" --window --seconds 6 --snapshot "$work/window.png" \
  run "$work/controls.lgo"
xd_window controls
xd_replay "$work/controls.script" "$work"
xd_end "$work/window.out"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the snapshots differ"
}
echo "ok: $(tr '\n' ' ' <"$work/window.out")and $(wc -c <"$work/window.png") snapshot bytes agree"
