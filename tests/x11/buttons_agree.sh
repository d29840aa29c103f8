#!/bin/sh
# The buttons project driven twice by the same clicks: headless by an --input script, and in a real
# window by xdotool. Both runs must print the same lines and end on the same snapshot, byte for byte.
#   buttons_agree.sh QUELMAR PROJECT-TEXT     (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
project="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"

# One click a line, X Y in pixels of the page; each waits for what the one before set off to end.
clicks='90 95 1400
80 155 400
170 155 400
30 16 400
398 249 400'

"$quelmar" pack -o "$work/buttons.imp" "$project" || fail "pack"

{ echo "wait 500"
  echo "$clicks" | while read -r x y ms; do echo "click $x $y"; echo "wait $ms"; done
} >"$work/clicks.script"
QUELMAR_BACKEND=headless "$quelmar" --seconds 6 --snapshot "$work/headless.png" \
  --input "$work/clicks.script" run "$work/buttons.imp" >"$work/headless.out" 2>&1 \
  || fail "headless run: $(cat "$work/headless.out")"

xd_start "$work/window.out" "$work/window.out" --window --seconds 6 --snapshot "$work/window.png" \
  run "$work/buttons.imp"
xd_window buttons.imp
echo "$clicks" | while read -r x y ms; do
  xd_click "$x" "$y"
  xd_sleep "$ms"
done
xd_end "$work/window.out"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
[ "$(grep -c . "$work/window.out")" = 8 ] || fail "not every click ran: $(cat "$work/window.out")"
[ -s "$work/headless.png" ] || fail "no headless snapshot"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the snapshots differ"
}
echo "ok: $(grep -c . "$work/window.out") lines and $(wc -c <"$work/window.png") snapshot bytes agree"
