#!/bin/sh
# Shapes animate alike with and without a display: the same program, run once without a window and
# once with its page in a window (under Xvfb), sees the same steps at the same moments, far from the
# moments the steps change. Usage: animation_agrees.sh QUELMAR IMAGES_DIR
set -u
Q=$1
cd "$2" || exit 1
program='setshape "three.gif setframeitem 1 wait 50 make "a frameitem wait 150 make "b frameitem
setdelayscale 2 setframeitem 1 wait 100 make "c frameitem wait 300 make "d frameitem
print (list :a :b :c :d .planned)'
expected='1 2 1 2 1'
headless=$(env -u DISPLAY "$Q" eval "$program" 2>&1)
window=$("$Q" --window --seconds 2 eval "$program" 2>&1)
fail=0
[ "$headless" = "$expected" ] || { echo "FAIL: without a window: $headless"; fail=1; }
[ "$window" = "$expected" ] || { echo "FAIL: in a window: $window"; fail=1; }
[ $fail = 0 ] && echo "ok: both runs saw $expected"
exit $fail
