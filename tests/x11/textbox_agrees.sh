#!/bin/sh
# A text box typed into by tests/scripts/textbox/textbox.script twice: headless by quelmar itself,
# and in a real window by xdotool, whose Czech letters come through the window's input method and
# whose Ctrl+B, Ctrl+I, Shift with arrows and Esc are real keys. Both runs must print the same lines
# (the value, the selection and the RTF, before and after the project is saved and loaded), the
# window must show the script's pictures of the editor and of the picture as it takes them, and
# both runs must end on the same snapshot, byte for byte.
#   textbox_agrees.sh QUELMAR FOLDER [WINDOW-PICTURE]   (FOLDER holds textbox.lgo, .script, .out, *.png)
set -u
quelmar="$1"
folder="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="${3:-}"
cp "$folder/textbox.lgo" "$folder/textbox.script" "$work/"

# The middle of the box the script names, in pixels of the page: its client area is 300 x 60 at
# 100 100, the editor's frame two pixels around it.
xd_where() {
  [ "$1" = tb ] || fail "no object \"$1\" in this project"
  echo 250 130
}

(cd "$work" && QUELMAR_BACKEND=headless "$quelmar" --seconds 10 --snapshot "$work/headless.png" \
  --input textbox.script run textbox.lgo >"$work/headless.out" 2>&1) || fail "headless run: $(cat "$work/headless.out")"
diff -u "$folder/textbox.out" "$work/headless.out" || fail "the headless run printed otherwise"

xd_start "$work/window.out" "$work/window.out" --window --seconds 10 --snapshot "$work/window.png" \
  run "$work/textbox.lgo"
xd_window textbox
xd_replay "$work/textbox.script" "$folder"
xd_end "$work/window.out"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the snapshots differ"
}
echo "ok: $(wc -l <"$work/window.out") lines and $(wc -c <"$work/window.png") snapshot bytes agree"
