#!/bin/sh
# A web window in quelmar's real window under Xvfb, clicked with xdotool: a click on the page's
# link (forwarded by us to the browser helper) loads page B, so `title` changes and onBegin and
# onComplete are raised; a click on a link that opens a new window does nothing first. What the
# project prints says what the page did.
#   web_xdotool.sh QUELMAR HELPER-BUILT(ON|OFF)
set -u
quelmar="$1"
[ "$2" = ON ] || { echo "quelmar-web was not built (no WebKitGTK): skipped"; exit 77; }
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/../x11/xdotool_lib.sh"
# shellcheck source=tests/web/pages.sh
. "$(dirname "$0")/pages.sh"
web_pages "$work"

cat >"$work/webwin.lgo" <<LOGO
hideturtle
make "done 0
new "web [name w1 aPos [10 10] onBegin [print "begin] onComplete [print "complete make "done :done + 1]]
ask "w1 [setaddress "|file://$work/a.html|]
waituntil [:done = 1]
print ask "w1 [title]
print "ready
waituntil [:done = 2]
print ask "w1 [title]
print "end
LOGO

xd_start "$work/out" "$work/err" --window --seconds 30 run "$work/webwin.lgo"
xd_window webwin
for _ in $(seq 100); do
  grep -q ready "$work/out" && break
  sleep 0.1
done
grep -q ready "$work/out" || fail "page A did not load: $(cat "$work/out" "$work/err")"
sleep 0.5
# The "new window" link, then "go to B" (page pixels + the window's page at 10 10).
xd_click 60 140
sleep 1
xd_click 60 40
for _ in $(seq 100); do
  grep -q end "$work/out" && break
  sleep 0.1
done
kill "$xd_pid" 2>/dev/null
wait "$xd_pid" 2>/dev/null
cat >"$work/expected" <<'OUT'
begin
complete
Stránka Příliš žluťoučký kůň
ready
begin
complete
Page B
end
OUT
diff -u "$work/expected" "$work/out" || fail "the window run printed otherwise: $(cat "$work/err")"
echo "ok: a click on the page's link changed the title and raised onBegin and onComplete"
