#!/bin/sh
# A project with buttons and toolbars in a real window, clicked with xdotool: a push button's action,
# two switches of one group, a tool button and its tool on a turtle. Each click must run what a click
# runs headless.
#   buttons_xdotool.sh QUELMAR PROJECT-TEXT     (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
project="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"

"$quelmar" pack -o "$work/buttons.imp" "$project" || fail "pack"
xd_start "$work/out" "$work/out" --window --seconds 6 --snapshot "$work/end.png" run "$work/buttons.imp"
xd_window buttons.imp
click() { xd_click "$1" "$2"; sleep 0.4; }
click 90 95     # Slow: its action starts and runs a second
click 80 155    # switch A on
click 170 155   # switch B on: A goes off
click 30 16     # the Pen tool
click 398 249   # the tool on the turtle
xd_end "$work/out"
for line in ready slow.start slow.end a.on a.off b.on pen "drawn t"; do
  grep -qx "$line" "$work/out" || fail "no \"$line\" in: $(cat "$work/out")"
done
[ "$(grep -c . "$work/out")" = 8 ] || fail "more ran than was clicked: $(cat "$work/out")"
[ -s "$work/end.png" ] || fail "no snapshot"
