#!/bin/sh
# A media player clicked through its bar twice by the same input script, which names its buttons
# and seek bar: headless by quelmar itself and in a real window by xdotool. The film is made at
# test time by GStreamer's test sources (two seconds at 25 frames a second). Both runs must print
# the same events in the same order, and the same positions: exactly where a seek put them, within
# 8 frames (0.32 s) where the time a click came decides them (the states' lines).
# Skipped (77) without GStreamer's tools and plugins.
#   player_agrees.sh QUELMAR FOLDER     (FOLDER holds player.lgo and player.script)
set -u
quelmar="$1"
folder="$2"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
command -v gst-launch-1.0 >/dev/null 2>&1 || { echo "no gst-launch-1.0: skipped"; exit 77; }
cp "$folder/player.lgo" "$folder/player.script" "$work/"
caps="video/x-raw,width=160,height=120,framerate=25/1"
gst-launch-1.0 -q concat name=c ! videoconvert ! theoraenc ! oggmux name=m ! filesink location="$work/film.ogv" \
  videotestsrc pattern=red num-buffers=25 ! $caps ! c. videotestsrc pattern=blue num-buffers=25 ! $caps ! c. \
  audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=4410 num-buffers=20 ! audioconvert ! vorbisenc ! m. \
  >/dev/null 2>&1 || { echo "cannot make the film: skipped"; exit 77; }

# The middles of the bar's parts the script names, in pixels of the page: the player's top-left is
# 100 50, its picture 160 x 120, the bar's buttons 23 x 22 from 2 24 of the bar, the seek bar 24
# high across its top.
xd_where() {
  case "$1" in
    film.play) echo 113 205 ;;
    film.pause) echo 136 205 ;;
    film.stop) echo 159 205 ;;
    film.seek) echo 180 182 ;;
    *) fail "no part \"$1\" in this project" ;;
  esac
}

QUELMAR_BACKEND=headless "$quelmar" --seconds 15 --input "$work/player.script" run "$work/player.lgo" \
  >"$work/headless.out" 2>"$work/headless.err" || fail "headless run: $(cat "$work/headless.err")"

xd_start "$work/window.out" "$work/window.err" --window --seconds 15 run "$work/player.lgo"
xd_window player
xd_replay "$work/player.script" "$work"
xd_end "$work/window.err"

# Line by line: the same words, and numbers equal on "at" lines, within 8 on "state" lines.
paste -d'|' "$work/headless.out" "$work/window.out" | awk -F'|' '
  { split($1, a, " "); split($2, b, " ")
    if (a[1] != b[1] || a[2] != b[2]) { print "line " NR ": " $1 " / " $2; bad = 1; next }
    d = a[3] - b[3]; if (d < 0) d = -d
    if ((a[1] == "at" && d != 0) || d > 8) { print "line " NR ": " $1 " / " $2; bad = 1 } }
  END { exit bad }' || fail "the runs disagree: headless $(tr '\n' ',' <"$work/headless.out") window $(tr '\n' ',' <"$work/window.out")"
[ "$(wc -l <"$work/headless.out")" = "$(wc -l <"$work/window.out")" ] || fail "the runs printed different numbers of lines"
grep -qx "at 25" "$work/window.out" || fail "the seek bar's middle is not frame 25: $(cat "$work/window.out")"
echo "ok: $(tr '\n' ',' <"$work/headless.out") and $(tr '\n' ',' <"$work/window.out")"
