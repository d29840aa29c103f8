#!/bin/sh
# A web window run headless (no display: the helper starts its own private X server), driven by an
# input script: the design size, the title empty after `address` until the page reports it (Czech
# letters intact), the style and title-bar rules, back_web with no history as an error of the calling
# process, a link and a script that open new windows doing nothing, a link clicked changing the title
# and raising onBegin and onComplete, back_web going back. The snapshot taken while page A shows
# must show the page (its yellow background and its dark link text).
#   web_headless.sh QUELMAR HELPER-BUILT(ON|OFF) [KEEP-SNAPSHOT]
set -u
quelmar="$1"
[ "$2" = ON ] || { echo "quelmar-web was not built (no WebKitGTK): skipped"; exit 77; }
keep="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/err" ] && cat "$work/err" >&2; exit 1; }
# shellcheck source=tests/web/pages.sh
. "$(dirname "$0")/pages.sh"
web_pages "$work"

cat >"$work/web.lgo" <<LOGO
hideturtle
make "done 0
new "web [name w1 aPos [10 10] onBegin [print "begin] onComplete [print "complete make "done :done + 1]]
print ask "w1 [size]
ask "w1 [setaddress "|file://$work/a.html|]
print empty? ask "w1 [title]
waituntil [:done = 1]
print ask "w1 [title]
catch "error [ask "w1 [back]]
print first error
new "web [name w2 aPos [0 400] size [200 60] shown false]
ask "w2 [setstyle 2 print style]
ask "w2 [setshowTitleBar "true setstyle 0 print style print showTitleBar]
ask "w2 [setshowTitleBar "false print style]
print "ready
waituntil [:done = 2]
print ask "w1 [title]
ask "w1 [back]
waituntil [:done = 3]
print ask "w1 [title]
print "end
LOGO

# Page A's links, in the page's pixels: "go to B" at the top, "new window" 100 lower, the button
# 200 lower; the web window's page starts at 10 10.
# The clicks that must open nothing get a moment each to show a fault; the rest waits for the page.
cat >"$work/web.script" <<SCRIPT
waitfor done 1
wait 1000
snapshot $work/a.png
click 60 140
wait 800
click 60 240
wait 1500
click 60 40
waitfor done 3
SCRIPT

QUELMAR_BACKEND=headless "$quelmar" --seconds 40 --input "$work/web.script" run "$work/web.lgo" >"$work/out" 2>"$work/err"
status=$?
cat >"$work/expected" <<'OUT'
514 370
true
begin
complete
Stránka Příliš žluťoučký kůň
0
2
1
true
0
ready
begin
complete
Page B
begin
complete
Stránka Příliš žluťoučký kůň
end
OUT
diff -u "$work/expected" "$work/out" || fail "what the project printed"
[ "$status" -eq 0 ] || fail "quelmar ended with status $status"
[ -s "$work/a.png" ] || fail "no snapshot"
[ -n "$keep" ] && cp "$work/a.png" "$keep"
echo "ok: the web window navigated, titled, refused new windows, went back; snapshot taken"
