#!/bin/sh
# Keys typed with xdotool into quelmar's real window reach readkey, key, readchar and the key menus;
# a dead key composes with the next key through the input method.
# Usage (under Xvfb): keys_xdotool.sh QUELMAR FOLDER. Exits 77 (skipped) without xdotool.
set -u
quelmar=$1
folder=$2
command -v xdotool >/dev/null 2>&1 || { echo "xdotool is not installed: skipped"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$quelmar" --window --seconds 30 run "$folder/keys.lgo" >"$out/stdout" 2>"$out/stderr" &
pid=$!
window=""
for i in $(seq 1 150); do
  window=$(xdotool search --name 'Quelmar - keys.lgo' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the window did not show"; kill "$pid"; cat "$out/stderr"; exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
for k in F2 F1 ctrl+a Escape dead_acute e; do
  xdotool key --window "$window" --clearmodifiers "$k"
  sleep 0.2
done
# The program has read its keys: every line is printed by now.
for i in $(seq 1 100); do
  [ "$(wc -l <"$out/stdout")" -ge 6 ] && break
  sleep 0.1
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
# The key menu runs in a process of its own: its line may come anywhere among the others.
grep -qx menu "$out/stdout" || { echo "the key menu did not run"; cat "$out/stdout" "$out/stderr"; exit 1; }
grep -vx menu "$out/stdout" >"$out/keys"
printf -- '-60\nf1\n1\n27\n\303\251\n' >"$out/keys_expected"
if ! diff -u "$out/keys_expected" "$out/keys"; then
  cat "$out/stderr"
  exit 1
fi
echo "keys reached the window"
