#!/bin/sh
# An interactive paint tool driven twice by the same pointer steps: headless by an --input script and
# in a real window by xdotool, which plays the same script. Both runs must print the same lines and
# end on the same background, snapshot byte for byte.
#   paint_tool_agrees.sh QUELMAR FOLDER     (FOLDER holds paint_tool.lgo and paint_tool.script)
set -u
quelmar="$1"
folder="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }
cp "$folder/paint_tool.lgo" "$folder/paint_tool.script" "$work/"

QUELMAR_BACKEND=headless "$quelmar" --seconds 8 --snapshot "$work/headless.png" \
  --input "$work/paint_tool.script" run "$work/paint_tool.lgo" >"$work/headless.out" 2>&1 \
  || fail "headless run: $(cat "$work/headless.out")"

"$quelmar" --window --seconds 8 --snapshot "$work/window.png" run "$work/paint_tool.lgo" \
  >"$work/window.out" 2>&1 &
pid=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name 'paint_tool' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
# The script's time counts from the start of the run; the window took some of it to appear.
grep -v '^#' "$work/paint_tool.script" | while read -r cmd a b; do
  case "$cmd" in
    move) xdotool mousemove --window "$window" "$a" "$b" ;;
    press) xdotool mousemove --window "$window" "$a" "$b" mousedown 1 ;;
    release) xdotool mousemove --window "$window" "$a" "$b" mouseup 1 ;;
    wait) sleep "$(echo "$a" | awk '{ print $1 / 1000 }')" ;;
    *) fail "no xdotool for $cmd" ;;
  esac
done || exit 1
wait "$pid" || fail "window run: $(cat "$work/window.out")"

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines"
[ "$(grep -c . "$work/window.out")" = 2 ] || fail "a tool did not end: $(cat "$work/window.out")"
cmp "$work/headless.png" "$work/window.png" || {
  [ -n "${QM_KEEP:-}" ] && cp "$work/headless.png" "$work/window.png" "$QM_KEEP"
  fail "the backgrounds differ"
}
echo "ok: $(cat "$work/window.out" | tr '\n' ' ')and $(wc -c <"$work/window.png") snapshot bytes agree"
