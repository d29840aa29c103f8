#!/bin/sh
# Runs NAME.lgo with quelmar driven by NAME.script (headless) and compares what it printed with
# NAME.out. Usage: run_script_test.sh QUELMAR FOLDER NAME [window]; with "window" the run shows its
# real window (a display is needed) for a few seconds.
set -u
quelmar=$1
folder=$2
name=$3
where=${4:-headless}
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
if [ "$where" = window ]; then
  "$quelmar" --window --seconds 4 --input "$folder/$name.script" run "$folder/$name.lgo" >"$out" 2>"$err"
else
  QUELMAR_BACKEND=headless "$quelmar" --seconds 60 --input "$folder/$name.script" run "$folder/$name.lgo" >"$out" 2>"$err"
fi
status=$?
if ! diff -u "$folder/$name.out" "$out"; then
  cat "$err"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "quelmar ended with status $status"
  cat "$err"
  exit 1
fi
