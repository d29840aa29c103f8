#!/bin/sh
# Runs FOLDER/NAME.lgo headless under FOLDER/NAME.script, in a folder of its own where the script's
# snapshots land; each must match the picture of the same name in FOLDER byte for byte, and every
# picture there must have been taken. When FOLDER/NAME.out is there, the run must print it.
# Usage: snapshots_test.sh QUELMAR FOLDER NAME
set -u
quelmar=$1
folder=$2
name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && QUELMAR_BACKEND=headless "$quelmar" --seconds 60 --input "$folder/$name.script" \
  run "$folder/$name.lgo" >out.txt 2>err.txt) || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
status=0
if [ -f "$folder/$name.out" ] && ! diff -u "$folder/$name.out" "$work/out.txt"; then
  echo "the run printed otherwise"; status=1
fi
for ref in "$folder"/*.png; do
  shot="$work/$(basename "$ref")"
  if [ ! -f "$shot" ]; then
    echo "no snapshot $(basename "$ref") was taken"; status=1
  elif ! cmp -s "$ref" "$shot"; then
    echo "the snapshot $(basename "$ref") differs from its reference"; status=1
    [ -n "${QM_KEEP:-}" ] && cp "$shot" "$QM_KEEP/"
  fi
done
[ -s "$work/err.txt" ] && { cat "$work/err.txt"; status=1; }
exit $status
