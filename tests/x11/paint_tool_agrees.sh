#!/bin/sh
# An interactive paint tool driven twice by the same pointer steps: headless by an --input script and
# in a real window by xdotool, which plays the same script. Both runs must print the same lines and
# end on the same background, snapshot byte for byte.
#   paint_tool_agrees.sh QUELMAR FOLDER     (FOLDER holds paint_tool.lgo and paint_tool.script)
set -u
quelmar="$1"
folder="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
cp "$folder/paint_tool.lgo" "$folder/paint_tool.script" "$work/"

QUELMAR_BACKEND=headless "$quelmar" --seconds 8 --snapshot "$work/headless.png" \
  --input "$work/paint_tool.script" run "$work/paint_tool.lgo" >"$work/headless.out" 2>&1 \
  || fail "headless run: $(cat "$work/headless.out")"

xd_start "$work/window.out" "$work/window.out" --window --seconds 8 --snapshot "$work/window.png" \
  run "$work/paint_tool.lgo"
xd_window paint_tool
# The script's time counts from the start of the run; the window took some of it to appear.
xd_replay "$work/paint_tool.script" "$work"
xd_end "$work/window.out"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
[ "$(grep -c . "$work/window.out")" = 2 ] || fail "a tool did not end: $(cat "$work/window.out")"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the backgrounds differ"
}
echo "ok: $(cat "$work/window.out" | tr '\n' ' ')and $(wc -c <"$work/window.png") snapshot bytes agree"
