#!/bin/sh
# The buttons project driven twice by the same clicks: headless by an --input script, and in a real
# window by xdotool. Both runs must print the same lines and end on the same snapshot, byte for byte.
#   buttons_agree.sh QUELMAR PROJECT-TEXT     (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
project="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }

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

"$quelmar" --window --seconds 6 --snapshot "$work/window.png" run "$work/buttons.imp" \
  >"$work/window.out" 2>&1 &
pid=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name 'buttons.imp' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
sleep 0.5
echo "$clicks" | while read -r x y ms; do
  xdotool mousemove --window "$window" "$x" "$y" click 1
  sleep "$(echo "$ms" | awk '{ print $1 / 1000 }')"
done
wait "$pid" || fail "window run: $(cat "$work/window.out")"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
[ "$(grep -c . "$work/window.out")" = 8 ] || fail "not every click ran: $(cat "$work/window.out")"
[ -s "$work/headless.png" ] || fail "no headless snapshot"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the snapshots differ"
}
echo "ok: $(grep -c . "$work/window.out") lines and $(wc -c <"$work/window.png") snapshot bytes agree"
