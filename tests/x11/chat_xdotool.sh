#!/bin/sh
# The chat of tests/net/chat in real windows: the teacher's server and the two pupils each run quelmar
# in a window of its own, and the pupils' lines (their input scripts) are typed with xdotool into
# their windows. Each prints what it prints when the chat runs headless.
# Usage (under Xvfb): chat_xdotool.sh QUELMAR FOLDER. Exits 77 (skipped) without xdotool.
set -u
quelmar=$1
folder=$2
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
export QUELMAR_NET_BIND=127.0.0.1
port=$(QUELMAR_BACKEND=headless "$quelmar" eval 'new "net [name probe style server port 0]' "probe'connect" "print probe'port")
for n in server anna bob; do
  sed "s/@PORT@/$port/g" "$folder/$n.lgo" >"$work/$n.lgo"
done
"$quelmar" --window --seconds 60 run "$work/server.lgo" >"$work/server.txt" 2>"$work/server.err" &
server=$!
"$quelmar" --window --seconds 60 run "$work/bob.lgo" >"$work/bob.txt" 2>"$work/bob.err" &
bob=$!
xd_start "$work/anna.txt" "$work/anna.err" --window --seconds 60 run "$work/anna.lgo"
xd_window 'Quelmar - anna.lgo'
xd_replay "$folder/anna.script" "$work"
xd_window 'Quelmar - bob.lgo'
xd_replay "$folder/bob.script" "$work"
# Once the teacher has seen everybody leave, all three have printed everything; the windows stay
# until they are closed.
for _ in $(seq 1 300); do
  grep -qx 'everybody has left' "$work/server.txt" && break
  sleep 0.1
done
kill "$server" "$bob" "$xd_pid" 2>/dev/null
wait "$server" "$bob" "$xd_pid" 2>/dev/null
for n in server anna bob; do
  if ! diff -u "$folder/$n.out" "$work/$n.txt"; then
    cat "$work/$n.err"
    fail "the window of $n printed otherwise"
  fi
done
echo "the chat ran in three windows"
