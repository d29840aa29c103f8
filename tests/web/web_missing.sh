#!/bin/sh
# Without the browser helper (QUELMAR_WEB_HELPER names nothing) a web window is still made, its
# settings work, and what needs the browser is error 83 saying why; every other object works.
#   web_missing.sh QUELMAR
set -u
quelmar="$1"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
cat >"$out.lgo" <<'LOGO'
hideturtle
new "web [name w1 aPos [10 10]]
print ask "w1 [size]
ask "w1 [setstyle 2 print style]
catch "error [ask "w1 [setaddress "about:blank]]
make "e error
print first :e
print item 2 :e
catch "error [ask "w1 [back]]
print first error
new "slider [name s1 aPos [10 400]]
print ask "s1 [value]
LOGO
QUELMAR_WEB_HELPER="" QUELMAR_BACKEND=headless "$quelmar" --seconds 20 run "$out.lgo" >"$out" 2>&1
status=$?
rm -f "$out.lgo"
expected="514 370
2
83
setaddress only works for a web window (the web browser helper quelmar-web is not installed (this build has no WebKit))
83
0"
[ "$(cat "$out")" = "$expected" ] || { echo "FAIL: printed:"; cat "$out"; echo "expected:"; echo "$expected"; exit 1; }
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; exit 1; }
echo "ok: no browser, error 83 says why, the rest works"
