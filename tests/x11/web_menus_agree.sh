#!/bin/sh
# A page with a web window and a menu bar, driven twice: in a real window by xdotool, and headless by
# an input script taking the same steps. The link on the web window's page is clicked (the title
# changes, onBegin and onComplete are raised), File > Open is chosen by the mouse and File > Save by
# the keyboard (F10, Down, Down, Enter), and Help starts a message box, answered with OK. Both runs
# must print the same lines. In the window the message box must show above the web page: where its
# title bar lies over the web window the window shows the title bar, and the page again once it is
# answered. The headless snapshot must show page B in the web window.
#   web_menus_agree.sh QUELMAR HELPER-BUILT(ON|OFF) WINDOW-PICTURE [KEEP-SNAPSHOT]
set -u
quelmar="$1"
[ "$2" = ON ] || { echo "quelmar-web was not built (no WebKitGTK): skipped"; exit 77; }
keep="${4:-}"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="$3"

# Page A: yellow, its link a block across the top; page B: blue, its heading at the bottom right.
yellow=ffcc00
blue=00ccff
cat >"$work/a.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Stránka A, žluťoučký kůň</title></head>
<body style="margin:0;background:#ffcc00;font-family:sans-serif">
<a href="b.html" style="display:block;width:300px;height:60px;font-size:30px">go to B</a>
</body></html>
HTML
cat >"$work/b.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Page B</title></head>
<body style="margin:0;background:#00ccff">
<h1 style="position:absolute;right:20px;bottom:0;margin:0;font-family:sans-serif">Page B</h1></body></html>
HTML

# The web window covers the page's top-left 514 x 370, the page's middle with it (where the message
# box shows). Each step waits for the one before, so the lines come in one order.
cat >"$work/webmenu.lgo" <<LOGO
hideturtle
make "loaded 0
make "step 0
ask "mainwindow [setmenu [[File [] [[Open [print "opened make "step 1]] [Save [print "saved make "step 2]]]] [Help [print "asking messagebox [Over the page] print "answered make "step 3]]]]
new "web [name w1 aPos [0 0] onBegin [print "begin] onComplete [print "complete make "loaded :loaded + 1]]
ask "w1 [setaddress "|file://$work/a.html|]
waituntil [:loaded = 1]
print ask "w1 [title]
print "ready
waituntil [:loaded = 2]
print ask "w1 [title]
waituntil [:step = 1]
waituntil [:step = 2]
waituntil [:step = 3]
print "end
LOGO

# The link's middle, in pixels of the page.
link_x=60
link_y=30

# Headless: the input script waits for the project's variables as the window run waits for its lines.
cat >"$work/webmenu.script" <<SCRIPT
waitfor loaded 1
click $link_x $link_y
waitfor loaded 2
menu File > Open
waitfor step 1
key f10
key down
key down
key enter
waitfor step 2
answer OK
menu Help
SCRIPT
QUELMAR_BACKEND=headless "$quelmar" --seconds 40 --snapshot "$work/headless.png" --input "$work/webmenu.script" \
  run "$work/webmenu.lgo" >"$work/headless.out" 2>"$work/headless.err" ||
  fail "headless run: $(cat "$work/headless.out" "$work/headless.err")"
cat >"$work/expected" <<'OUT'
begin
complete
Stránka A, žluťoučký kůň
ready
begin
complete
Page B
opened
saved
asking
answered
end
OUT
diff -u "$work/expected" "$work/headless.out" || fail "the headless run printed otherwise: $(cat "$work/headless.err")"
[ -n "$keep" ] && cp "$work/headless.png" "$keep"
# The snapshot shows page B inside the web window, the turtle's white page beside it.
[ "$("$xd_picture_tool" --pixel "$work/headless.png" 300 200)" = "$blue" ] ||
  fail "the headless snapshot does not show page B in the web window"
[ "$("$xd_picture_tool" --pixel "$work/headless.png" 700 450)" = ffffff ] ||
  fail "the headless snapshot does not show the page beside the web window"

# In a window.
xd_start "$work/window.out" "$work/window.err" --window --seconds 60 run "$work/webmenu.lgo"
xd_window webmenu
# The page lies below the bar: the window is the page's 796 x 499 and the bar's height.
eval "$(xdotool getwindowgeometry --shell "$xd_window")"
bar=$((HEIGHT - 499))
[ "$bar" -gt 10 ] || fail "no menu bar above the page (the window is $WIDTH x $HEIGHT)"
xd_wait_line "$work/window.out" ready 30
xd_wait_pixel 300 $((200 + bar)) "$yellow"
xd_click "$link_x" $((link_y + bar))
xd_wait_line "$work/window.out" "Page B" 30
xd_wait_pixel 300 $((200 + bar)) "$blue"
# File > Open by the mouse: File at the bar's left end, Open the first item below it.
xd_click 16 $((bar / 2))
xd_wait_pixel 30 $((bar + 10)) "!$blue"
xd_click 30 $((bar + 10))
xd_wait_line "$work/window.out" opened
# File > Save by the keyboard.
xd_key f10
xd_key down
xd_key down
xd_key enter
xd_wait_line "$work/window.out" saved
# Help starts the message box. Its title bar is found in the window; where it lies over the web
# window the window shows it, and the page once the box is answered.
xd_click 55 $((bar / 2))
xd_wait_line "$work/window.out" asking
at="$("$xd_picture_tool" --dialog "$xd_window")" || fail "no message box shown"
# shellcheck disable=SC2086  # X and Y
set -- $at
if [ "$1" -ge 514 ] || [ "$2" -lt "$bar" ] || [ "$2" -ge $((370 + bar)) ]; then
  fail "the message box's title bar ($at) does not lie over the web window"
fi
[ "$(xd_pixel "$1" "$2")" = 0a246a ] || fail "the window does not show the message box at $at"
xd_key enter
xd_wait_line "$work/window.out" answered
xd_wait_pixel "$1" "$2" "$blue"
xd_wait_line "$work/window.out" end
kill "$xd_pid" 2>/dev/null
wait "$xd_pid" 2>/dev/null

diff -u "$work/headless.out" "$work/window.out" || fail "the two runs printed different lines: $(cat "$work/window.err")"
echo "ok: $(grep -c . "$work/window.out") lines agree; the message box showed above the web page at $at"
