#!/bin/sh
# The mouse wheel over a text box being edited, turned by tests/scripts/wheel/wheel.script in a real
# window through xdotool (the window system's buttons 4 and 5): the window must show the script's
# pictures as it takes them, which are the pictures the headless run takes (scripts/wheel).
#   wheel_agrees.sh QUELMAR FOLDER WINDOW-PICTURE   (FOLDER holds wheel.lgo, .script, *.png)
set -u
quelmar="$1"
folder="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="${3:-}"
[ -n "$xd_picture_tool" ] || { echo "no window_picture program to look at the window: skipped"; exit 77; }
cp "$folder/wheel.lgo" "$work/"

# The box the script names: its client area is 200 x 100 at 20 20.
xd_where() {
  [ "$1" = tb ] || fail "no object \"$1\" in this project"
  echo 120 70
}
# The project prints ready when it sets the variable the script waits for.
xd_waitfor() { xd_wait_line "$work/window.out" ready; }

xd_start "$work/window.out" "$work/window.out" --window --seconds 10 run "$work/wheel.lgo"
xd_window wheel
xd_replay "$folder/wheel.script" "$folder"
xd_end "$work/window.out"
echo "ok: the window showed every picture of the script"
