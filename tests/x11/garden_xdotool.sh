#!/bin/sh
# The turtle garden in a real window, clicked with xdotool as tests/projects/garden/garden.script
# clicks it headless: the same lines printed, the window showing the script's snapshots where it
# takes them (when WINDOW-PICTURE is given), and the page it ends with the same picture as the
# script's last snapshot.
#   garden_xdotool.sh QUELMAR GARDEN-FOLDER REFERENCE-FOLDER [WINDOW-PICTURE]   (under an X server: run_under_xvfb.sh)
set -u
quelmar="$1"
src="$2"
ref="$3"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="${4:-}"

# The script names one object, the sun: its centre on the page.
xd_where() {
  [ "$1" = sun ] || fail "the garden's script names no $1"
  echo 698 89
}

"$quelmar" pack -o "$work/garden.imp" "$src" || fail "pack"
# Long enough for the whole script; the run then ends and writes the page it shows.
xd_start "$work/out" "$work/out" --window --seconds 16 --snapshot "$work/end.png" run "$work/garden.imp"
xd_window garden.imp
xd_replay "$ref/garden.script" "$ref"
xd_end "$work/out"
xd_same_output "$ref/garden.out" "$work/out"
xd_same "$ref/garden.png" "$work/end.png" "the page at the end"
echo ok
