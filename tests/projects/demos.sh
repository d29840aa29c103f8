#!/usr/bin/env bash
# The demo projects end to end: each packed from examples/, run as a person runs it, and its
# output and pictures compared with the references beside this script.
#   demos.sh QUELMAR EXAMPLES-FOLDER [update|window]
# "update" writes the references anew (to look at); "window" plays the game's script in quelmar's
# real window (a display is needed) and expects the same output and pictures.
# The clock reads the time through its procedure `teď`, which the test replaces by a clock that
# starts at 16:55:30 and ticks three times (clock/fixed_time.sh): after two seconds its picture
# shows 16:55:33 (24-hour time) whenever it runs, and the label shows the hands moved by the repeated action.
set -u
quelmar="$1"
examples="$2"
mode="${3:-}"
update=""
[ "$mode" = update ] && update=1
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$mode" = window ]; then
  # The window stays open until the seconds are over, long after the script has ended.
  shown="--window --seconds 14"
else
  export QUELMAR_BACKEND=headless
  shown="--seconds 60"
fi

# Compares a file made by the run with its reference (or keeps it as the reference).
same() {
  if [ -n "$update" ]; then cp "$work/$1" "$here/$2"; return; fi
  cmp -s "$work/$1" "$here/$2" || { diff -u "$here/$2" "$work/$1" 2>/dev/null | head -20; fail "$1 differs from $2"; }
}

cd "$work"

# The game: the arrow keys walk the player into a wall, then along the way to the goal; the dialog
# there is answered No.
"$quelmar" pack -o game.imp "$examples/game/maze.lgo" || fail "pack the game"
"$quelmar" $shown --input "$here/game/walk.script" --snapshot end.png run game.imp >game.out 2>game.err ||
  fail "the game: $(cat game.err)"
[ -s game.err ] && fail "the game reported: $(cat game.err)"
same game.out game/walk.out
same way.png game/way.png
same end.png game/end.png
if [ "$mode" = window ]; then echo ok; exit 0; fi

# For the loading benchmark (bench/load/run): once the game has loaded and its start-up procedure
# has run, quelmar says when on standard error, once, with the wall-clock time of that moment.
before=$EPOCHREALTIME
said="$(QUELMAR_TIME_FIRST_PAGE=1 "$quelmar" --seconds 1 run game.imp 2>&1 >/dev/null)"
after=$EPOCHREALTIME
[[ "$said" =~ ^quelmar:\ first\ page\ at\ ([0-9]+\.[0-9]+)$ ]] || fail "the first page's time: $said"
awk -v a="$before" -v t="${BASH_REMATCH[1]}" -v b="$after" 'BEGIN { exit !(a <= t && t <= b) }' ||
  fail "the first page at ${BASH_REMATCH[1]}, not between $before and $after"

# The clock in Czech: packed with its language, run for two seconds under the test's clock.
"$quelmar" pack --language czech -o real.imp "$examples/clock/hodiny.lgo" || fail "pack the clock"
grep -q '^language: czech' <("$quelmar" info real.imp) || fail "the clock has no language"
grep -q '^names this engine lacks: 0$' <("$quelmar" info real.imp) || fail "the clock: $("$quelmar" info real.imp)"
out="$("$quelmar" --seconds 1 run real.imp 2>&1)" || fail "the clock on the real time: $out"
[ -z "$out" ] || fail "the clock on the real time said: $out"
mkdir clock
"$here/clock/fixed_time.sh" "$examples/clock/hodiny.lgo" clock/hodiny.lgo || fail "the test's clock"
"$quelmar" pack --language czech -o clock.imp clock/hodiny.lgo || fail "pack the test's clock"
"$quelmar" --seconds 2 --snapshot clock.png run clock.imp >clock.out 2>&1 || fail "the clock: $(cat clock.out)"
[ -s clock.out ] && fail "the clock said: $(cat clock.out)"
same clock.png clock/clock.png
echo ok
