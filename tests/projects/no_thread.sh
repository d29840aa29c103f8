#!/usr/bin/env bash
# A process that cannot start because no thread can be made for it is an error of the primitive that
# started it, which catch "error catches, never a process silently missing. The threads run out
# here through a limit on the address space: each process reserves a large stack.
#   no_thread.sh QUELMAR
set -u
quelmar="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
limited() { (ulimit -v 4000000 && QUELMAR_BACKEND=headless timeout 60 "$quelmar" "$@"); }

for prim in launch "after 1"; do
  out="$(limited eval "catch \"error [repeat 40 [$prim [wait 100]]] print item 2 error" 2>&1)"
  case "$out" in
    *"${prim% *}: the process could not start: no more threads can be made ("*" processes are running)"*) ;;
    *) fail "$prim with no thread to be had printed: $out" ;;
  esac
done

# Uncaught, the error ends the instructions with the message and the run's status says so.
out="$(limited eval 'repeat 40 [launch [wait 100]] print [never]' 2>&1)"
status=$?
[ $status -ne 0 ] || fail "an uncaught failure to start a process ended the run with status 0"
case "$out" in
  *never*) fail "the instructions went on after a process could not start: $out" ;;
  *"launch: the process could not start"*) ;;
  *) fail "uncaught, the failure printed: $out" ;;
esac
echo "no_thread: ok"
