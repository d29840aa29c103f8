#!/bin/sh
# A project with buttons and toolbars in a real window, clicked with xdotool: a push button's action,
# two switches of one group, a tool button and its tool on a turtle. Each click must run what a click
# runs headless.
#   buttons_xdotool.sh QUELMAR PROJECT-TEXT     (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
project="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }

"$quelmar" pack -o "$work/buttons.imp" "$project" || fail "pack"
"$quelmar" --window --seconds 6 --snapshot "$work/end.png" run "$work/buttons.imp" >"$work/out" 2>&1 &
pid=$!
window=""
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  window="$(xdotool search --name 'buttons.imp' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window"
sleep 0.5
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
click 90 95     # Slow: its action starts and runs a second
click 80 155    # switch A on
click 170 155   # switch B on: A goes off
click 30 16     # the Pen tool
click 398 249   # the tool on the turtle
wait "$pid" || fail "run: $(cat "$work/out")"
for line in ready slow.start slow.end a.on a.off b.on pen "drawn t"; do
  grep -qx "$line" "$work/out" || fail "no \"$line\" in: $(cat "$work/out")"
done
[ "$(grep -c . "$work/out")" = 8 ] || fail "more ran than was clicked: $(cat "$work/out")"
[ -s "$work/end.png" ] || fail "no snapshot"
