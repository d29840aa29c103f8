#!/bin/sh
# Runs several quelmar engines that talk to each other over loopback, headless, each driven by its
# input script, and compares what each printed with what it must print.
#   run_engines.sh QUELMAR FOLDER [--same-pictures] NAME...
# FOLDER holds NAME.lgo for every engine, with NAME.out (its output) and NAME.script (its input,
# optional). The first NAME is started first (the server). "@PORT@" in the projects becomes a port
# that was free a moment before. With --same-pictures every engine's page at its end must be the
# same picture as the others'.
set -u
quelmar=$1
folder=$2
shift 2
same=no
if [ "${1:-}" = --same-pictures ]; then
  same=yes
  shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUELMAR_BACKEND=headless QUELMAR_NET_BIND=127.0.0.1
# A free port: a server on port 0 tells which one the system gave it.
port=$("$quelmar" eval 'new "net [name probe style server port 0]' "probe'connect" "print probe'port")
case "$port" in
  ''|*[!0-9]*) echo "no free port: $port"; exit 1 ;;
esac
for name in "$@"; do
  sed "s/@PORT@/$port/g" "$folder/$name.lgo" >"$work/$name.lgo"
done
for name in "$@"; do
  if [ -f "$folder/$name.script" ]; then
    "$quelmar" --seconds 60 --input "$folder/$name.script" --snapshot "$work/$name.png" run "$work/$name.lgo" \
      >"$work/$name.txt" 2>"$work/$name.err" &
  else
    "$quelmar" --seconds 60 --snapshot "$work/$name.png" run "$work/$name.lgo" >"$work/$name.txt" 2>"$work/$name.err" &
  fi
  echo $! >"$work/$name.pid"
done
failed=0
for name in "$@"; do
  if ! wait "$(cat "$work/$name.pid")"; then
    echo "$name: quelmar ended with an error"
    cat "$work/$name.err"
    failed=1
  fi
done
for name in "$@"; do
  if ! diff -u "$folder/$name.out" "$work/$name.txt"; then
    echo "$name: the output differs"
    cat "$work/$name.err"
    failed=1
  fi
done
if [ "$same" = yes ]; then
  first=
  for name in "$@"; do
    if [ -z "$first" ]; then
      first=$name
    elif ! cmp -s "$work/$first.png" "$work/$name.png"; then
      echo "the pages of $first and $name differ"
      failed=1
    fi
  done
fi
exit $failed
