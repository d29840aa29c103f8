#!/usr/bin/env bash
# The README's two steps on a fresh clone: tools/run-demo (which installs what it needs, builds and
# runs the turtle garden without a display), then `cmake --install build --prefix DIR`, which must
# find everything it installs already built. The clone is of the repository's committed state.
#   fresh_clone_test.sh REPOSITORY [WORK-FOLDER]
set -euo pipefail
repo=$(cd "$1" && git rev-parse --show-toplevel)
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/quelmar-fresh-clone.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "fresh clone test: $*" >&2; exit 1; }

git clone --quiet --no-hardlinks "$repo" "$work/quelmar"
cd "$work/quelmar"
[ ! -e build ] || fail "the clone already has a build folder"
env -u DISPLAY tools/run-demo >"$work/run-demo.log" 2>&1 || fail "tools/run-demo: $(tail -20 "$work/run-demo.log")"
[ -s build/demo.png ] || fail "tools/run-demo wrote no build/demo.png: $(tail -5 "$work/run-demo.log")"
cmake --install build --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
for f in bin/quelmar bin/exeQuelmar lib/quelmar/libnpQuelmar.so share/applications/quelmar.desktop; do
  [ -e "$work/prefix/$f" ] || fail "missing $f after installing"
done
[ "$("$work/prefix/bin/quelmar" eval 'print 6 * 7')" = 42 ] || fail "the installed quelmar does not run"
echo "fresh clone test: ok"
