#!/bin/sh
# A menu bar in a real window under xdotool: File > Recent > b.imp chosen by the mouse, File > Open
# by the keyboard (Alt, Down, Enter), a greyed item clicked that starts nothing; then a popup whose
# second item is clicked and one dismissed by Esc. The page area lies below the bar.
#   menus_xdotool.sh QUELMAR
set -u
quelmar="$1"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
cat >"$work/menus.lgo" <<'LOGO'
make "step 0
ask "mainwindow [setmenu [[File [] [[Open [print "opened make "step 1]] [] [Save [print "saved] [] enabled_menu false] [Recent [] [[a.imp [print "a]] [b.imp [print "b] [] checked_menu true]]]]] [Help [print "help make "step 2]]]]
waituntil [:step = 2]
show popup [[Red] [Green [setpc "green]]] [100 100]
show popup [[Red] [Green [setpc "green]]] [100 100]
print "done
LOGO
xd_start "$work/out" "$work/out" --window --seconds 20 run "$work/menus.lgo"
xd_window Quelmar
# Where the window is, so that page points and screen points can be told apart.
eval "$(xdotool getwindowgeometry --shell "$xd_window")"
# The bar: File at its left end, about 10 pixels down; the drop-down below it, items ~19 high.
xd_click 16 10
sleep 0.3
# Recent is the fourth item (Open, separator, Save, Recent), about 81 down.
xd_move 40 81
sleep 0.3
# Its submenu opens to the right; b.imp is its second item.
xd_move 140 81
sleep 0.2
xd_click 140 101
sleep 0.5
# Save is greyed: clicking it starts nothing; a click beside the menu closes it.
xd_click 16 10
sleep 0.3
xd_click 40 61
sleep 0.3
xd_click 400 300
sleep 0.3
# By the keyboard: Alt alone, Down opens File at Open, Enter chooses it.
xdotool key --window "$xd_window" --clearmodifiers alt
sleep 0.2
xd_key down
sleep 0.2
xd_key enter
sleep 0.5
# Help by the mouse: right of File on the bar.
xd_click 55 10
sleep 0.8
# The popup at screen point 100 100 (kept in the window): its second item, then Esc.
xdotool mousemove 130 132 click 1
sleep 0.8
xd_key esc
sleep 0.5
kill "$xd_pid" 2>/dev/null
wait "$xd_pid" 2>/dev/null
printf 'b\nopened\nhelp\n[setpc "green]\n[]\ndone\n' >"$work/expected"
grep -v '^popup menu' "$work/out" | grep -v '^$' >"$work/got" || true
diff -u "$work/expected" "$work/got" || { cat "$work/out"; fail "the menus did not run what was chosen"; }
echo "ok: $(tr '\n' ' ' <"$work/got")"
