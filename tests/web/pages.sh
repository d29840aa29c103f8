# shellcheck shell=sh
# The local pages of the web window tests, written into "$1": a.html (a Czech title, a link to
# b.html, a link and a button that open new windows), b.html. Sourced by the tests.
web_pages() {
  cat >"$1/a.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Stránka Příliš žluťoučký kůň</title>
<style>body{margin:0;background:#ffcc00;font-family:sans-serif}
a,button{display:block;position:absolute;left:0;width:300px;height:60px;font-size:30px}</style></head>
<body>
<a id="b" href="b.html" style="top:0">go to B</a>
<a id="n" href="b.html" target="_blank" style="top:100px">new window</a>
<button id="w" onclick="window.open('b.html')" style="top:200px">window.open</button>
</body></html>
HTML
  cat >"$1/b.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Page B</title></head>
<body style="margin:0;background:#00ccff"><h1>B</h1></body></html>
HTML
}
