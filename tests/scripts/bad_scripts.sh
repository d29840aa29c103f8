#!/bin/sh
# Every bad input script is a usage error (status 2) whose message names the bad line; nothing runs.
# Usage: bad_scripts.sh QUELMAR
set -u
quelmar=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
# Each case: the script's lines (separated by |) and the text the message must hold.
check() {
  printf '%s\n' "$1" | tr '|' '\n' >"$dir/s.script"
  QUELMAR_BACKEND=headless "$quelmar" --input "$dir/s.script" eval 'print "ran' >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -ne 2 ] || ! grep -qF -- "$2" "$dir/err" || [ -s "$dir/out" ]; then
    echo "script '$1': status $status, expected 2 with '$2'; got:"
    cat "$dir/out" "$dir/err"
    failed=1
  fi
}
check 'jump 3' 'line 1: unknown command jump'
check '# a comment|wait|' 'line 2: wait needs one number of milliseconds'
check 'wait -5' 'line 1: wait needs'
check 'click' 'line 1: click needs a place'
check 'click 10' 'line 1: click needs a place'
check 'click 10 20 sideways' 'line 1: unknown word sideways'
check 'move 10 20 left' 'line 1: unknown word left'
check 'drag 10 20' 'line 1: drag needs two places'
check 'wheel 10 20' 'line 1: wheel needs a place'
check 'wheel 10 20 0' 'line 1: wheel needs a place'
check 'wheel tb 101' 'line 1: wheel needs a place'
check 'wheel 10 20 -1 left' 'line 1: wheel needs a place'
check 'key' 'line 1: key needs'
check 'key f13' 'line 1: no key is named f13'
check 'key a super' 'line 1: unknown word super'
check 'type' 'line 1: type needs a text'
check 'answer' 'line 1: answer needs a button'
check 'snapshot' 'line 1: snapshot needs one file name'
check 'wait 10|key f1|press 1 2 3' 'line 3: unknown word 3'
QUELMAR_BACKEND=headless "$quelmar" --input "$dir/missing.script" eval 'print 1' >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a missing script is no usage error"; failed=1; }
exit $failed
