#!/usr/bin/env bash
# The turtle garden end to end: packed from its folder, run headless under an input script that
# clicks it as a person would, what it printed and the pictures the script took must match the
# references; the package with its note for teachers runs the same.
#   garden_run.sh QUELMAR GARDEN-FOLDER REFERENCE-FOLDER [--update]
# With --update the references are rewritten from this run (look at them before keeping them).
set -u
quelmar="$(realpath "$1")"
src="$(realpath "$2")"
ref="$(realpath "$3")"
update="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
"$quelmar" pack -o garden.imp "$src" || fail "pack .imp"
"$quelmar" pack --file "$src/about.txt" -o garden.iip "$src" || fail "pack .iip"
grep -q 'about.txt' <("$quelmar" info garden.iip) || fail "the note is not in the package"
grep -q '^names this engine lacks: 0$' <("$quelmar" info garden.imp) || fail "$("$quelmar" info garden.imp)"

mkdir imp iip
for shape in imp iip; do
  (cd "$shape" && QUELMAR_BACKEND=headless "$quelmar" --seconds 60 --input "$ref/garden.script" run "../garden.$shape" \
     >out 2>err) || fail "run .$shape: $(cat "$shape/err")"
done
if [ "$update" = --update ]; then
  cp imp/out "$ref/garden.out" && cp imp/pond.png imp/garden.png "$ref/" && echo "references rewritten" && exit 0
fi
diff -u "$ref/garden.out" imp/out || fail "output differs"
for pic in pond garden; do
  cmp -s "$ref/$pic.png" "imp/$pic.png" || fail "$pic.png differs from the reference"
  cmp -s imp/$pic.png iip/$pic.png || fail "$pic.png differs between the project and the package"
done
cmp -s imp/out iip/out || fail "the package printed otherwise"
[ -s imp/err ] && fail "errors: $(cat imp/err)"
echo ok
