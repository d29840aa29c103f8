#!/bin/sh
# The turtle garden in a real window, clicked with xdotool as tests/projects/garden/garden.script
# clicks it headless: the same lines printed, and the page it ends with the same picture as the
# script's last snapshot.
#   garden_xdotool.sh QUELMAR GARDEN-FOLDER REFERENCE-FOLDER     (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
src="$2"
ref="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }

"$quelmar" pack -o "$work/garden.imp" "$src" || fail "pack"
# Long enough for the whole script; the run then ends and writes the page it shows.
"$quelmar" --window --seconds 16 --snapshot "$work/end.png" run "$work/garden.imp" >"$work/out" 2>&1 &
pid=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name 'garden.imp' 2>/dev/null | head -1)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window"
sleep 0.5
# The script's commands one by one: waits become sleeps, clicks xdotool clicks in the window.
# The script names one object, the sun: its centre on the page.
grep -v '^#' "$ref/garden.script" | sed 's/ #.*//' | while read -r cmd a b; do
  case "$cmd" in
    wait) sleep "$(echo "$a" | awk '{ print $1 / 1000 }')" ;;
    click)
      [ "$a" = sun ] && { a=698; b=89; }
      xdotool mousemove --window "$window" "$a" "$b" click 1 ;;
    snapshot|'') ;;
    *) fail "this replay does not know: $cmd" ;;
  esac
done
wait "$pid" || fail "run: $(cat "$work/out")"
diff -u "$ref/garden.out" "$work/out" || fail "the window run printed otherwise"
cmp -s "$ref/garden.png" "$work/end.png" || { cp "$work/end.png" /tmp/garden_xdotool_end.png; fail "the page differs from garden.png (kept in /tmp/garden_xdotool_end.png)"; }
echo ok
