#!/bin/sh
# The maze game in a real window, played with xdotool as tests/projects/game/walk.script plays it
# headless: its arrow keys, the two dialogs at the goal answered (Yes with Enter, No with Tab and
# Enter: Yes has the focus first), the same lines printed, the window showing way.png where the
# script takes that snapshot, and the page it ends with the same picture as end.png.
#   game_xdotool.sh QUELMAR EXAMPLES-FOLDER REFERENCE-FOLDER WINDOW-PICTURE
set -u
quelmar="$1"
examples="$2"
ref="$3"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="$4"

xd_answer() {
  "$xd_picture_tool" --dialog "$xd_window" >/dev/null || fail "no dialog to answer $1"
  case "$1" in
    Yes) xd_key enter ;;
    No) xd_key tab; xd_key enter ;;
    *) fail "the game asks Yes or No, not $1" ;;
  esac
}

"$quelmar" pack -o "$work/game.imp" "$examples/game/maze.lgo" || fail "pack"
# Long enough for the whole script; the run then ends and writes the page it shows.
xd_start "$work/out" "$work/err" --window --seconds 16 --snapshot "$work/end.png" run "$work/game.imp"
xd_window game.imp
xd_replay "$ref/walk.script" "$ref"
xd_end "$work/err"
[ -s "$work/err" ] && fail "the game reported: $(cat "$work/err")"
xd_same_output "$ref/walk.out" "$work/out"
xd_same "$ref/end.png" "$work/end.png" "the page at the end"
echo "ok: $(grep -c . "$work/out") lines, way.png and end.png agree"
