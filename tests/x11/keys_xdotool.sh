#!/bin/sh
# Keys typed with xdotool into quelmar's real window reach readkey, key, readchar and the key menus;
# a dead key composes with the next key through the input method.
# Usage (under Xvfb): keys_xdotool.sh QUELMAR FOLDER. Exits 77 (skipped) without xdotool.
set -u
quelmar=$1
folder=$2
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_start "$work/stdout" "$work/stderr" --window --seconds 30 run "$folder/keys.lgo"
xd_window 'Quelmar - keys.lgo'
for k in F2 F1 ctrl+a Escape dead_acute e; do
  xd_key "$k"
  sleep 0.2
done
# The program has read its keys: every line is printed by now.
for _ in $(seq 1 100); do
  [ "$(wc -l <"$work/stdout")" -ge 6 ] && break
  sleep 0.1
done
kill "$xd_pid" 2>/dev/null
wait "$xd_pid" 2>/dev/null
# The key menu runs in a process of its own: its line may come anywhere among the others.
grep -qx menu "$work/stdout" || { echo "the key menu did not run"; cat "$work/stdout" "$work/stderr"; exit 1; }
grep -vx menu "$work/stdout" >"$work/keys"
printf -- '-60\nf1\n1\n27\n\303\251\n' >"$work/keys_expected"
if ! diff -u "$work/keys_expected" "$work/keys"; then
  cat "$work/stderr"
  exit 1
fi
echo "keys reached the window"
