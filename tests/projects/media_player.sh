#!/usr/bin/env bash
# Media players in a project end to end: a film made at test time with GStreamer's test sources
# (two seconds of 160 x 120, red then blue, with a tone) goes into a package beside the project
# text; the package runs where no other copy of the film lies, headless under an input script that
# presses the player's bar buttons and clicks and drags its seek bar by name; a second player whose
# file is missing leaves the project loading. The same project then runs beside the film as a file.
# Skipped (77) without GStreamer's tools and plugins.
#   media_player.sh QUELMAR HERE   (HERE: tests/projects/cinema)
set -u
quelmar="$1"
here="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v gst-launch-1.0 >/dev/null || { echo "no gst-launch-1.0"; exit 77; }
mkdir "$work/make" "$work/run"
caps="video/x-raw,width=160,height=120,framerate=25/1"
gst-launch-1.0 -q concat name=c ! videoconvert ! theoraenc ! oggmux name=m ! filesink location="$work/make/film.ogv" \
  videotestsrc pattern=red num-buffers=25 ! $caps ! c. videotestsrc pattern=blue num-buffers=25 ! $caps ! c. \
  audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=4410 num-buffers=20 ! audioconvert ! vorbisenc ! m. \
  >/dev/null 2>&1 || { echo "cannot make the film (GStreamer's plugins missing)"; exit 77; }
cp "$here/cinema.lgo" "$work/make/"

export QUELMAR_BACKEND=headless
# The package carries the film; it runs from a folder of its own.
"$quelmar" pack --file "$work/make/film.ogv" -o "$work/run/cinema.iip" "$work/make/cinema.lgo" || fail "pack"
grep -q 'film.ogv' <("$quelmar" info "$work/run/cinema.iip") || fail "the package holds no film: $("$quelmar" info "$work/run/cinema.iip")"
cd "$work/run"
"$quelmar" --seconds 60 --input "$here/cinema.script" run cinema.iip >out.txt 2>err.txt || fail "run the package: $(cat err.txt)"
diff -u "$here/cinema.out" out.txt || fail "the package's output differs: $(cat err.txt)"
grep -q 'input' err.txt && fail "the input script did not go as planned: $(cat err.txt)"
[ -s middle.png ] && [ -s start.png ] || fail "no snapshots"

# A project beside the film: the player reads it as a file of this system.
cd "$work/make"
"$quelmar" pack -o cinema.imp cinema.lgo || fail "pack the project"
"$quelmar" --seconds 60 --input "$here/cinema.script" run cinema.imp >out.txt 2>err.txt || fail "run the project: $(cat err.txt)"
diff -u "$here/cinema.out" out.txt || fail "the project's output differs: $(cat err.txt)"
grep -q 'input' err.txt && fail "the input script did not go as planned with the project: $(cat err.txt)"
# As a plain text the missing file is an error that names it.
"$quelmar" run cinema.lgo >out.txt 2>err.txt && fail "a missing film was no error"
grep -q 'gone.ogv' err.txt || fail "the error does not name the file: $(cat err.txt)"
# Keep the pictures for a person to look at when asked.
[ -n "${QM_KEEP_PICTURES:-}" ] && cp "$work/run/middle.png" "$work/run/start.png" "$QM_KEEP_PICTURES/"
exit 0
