#!/bin/sh
# The title a page has is known when onComplete is raised, even one the page's load handler sets
# (WebKit may tell such a title after the load's end). Three web windows load the page at once, each
# printing its title from its onComplete. Headless: the helper starts its own X server.
#   web_title.sh QUELMAR HELPER-BUILT(ON|OFF)
set -u
quelmar="$1"
[ "$2" = ON ] || { echo "quelmar-web was not built (no WebKitGTK): skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cat >"$work/late.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Before</title>
<script>window.addEventListener("load", function () { document.title = "Loaded, žluťoučký kůň"; });</script>
</head><body>late</body></html>
HTML
cat >"$work/title.lgo" <<LOGO
make "loaded 0
new "web [name w1 aPos [0 0] size [200 100] onComplete [print title make "loaded :loaded + 1]]
new "web [name w2 aPos [0 120] size [200 100] onComplete [print title make "loaded :loaded + 1]]
new "web [name w3 aPos [0 240] size [200 100] onComplete [print title make "loaded :loaded + 1]]
ask "w1 [setaddress "|file://$work/late.html|]
ask "w2 [setaddress "|file://$work/late.html|]
ask "w3 [setaddress "|file://$work/late.html|]
waituntil [:loaded = 3]
LOGO
QUELMAR_BACKEND=headless "$quelmar" --seconds 40 run "$work/title.lgo" >"$work/out" 2>"$work/err" ||
  fail "quelmar: $(cat "$work/err")"
printf 'Loaded, žluťoučký kůň\nLoaded, žluťoučký kůň\nLoaded, žluťoučký kůň\n' >"$work/expected"
diff -u "$work/expected" "$work/out" || fail "a title was not known at onComplete"
echo "ok: the title set by the load handler was known at each onComplete"
