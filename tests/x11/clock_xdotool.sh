#!/bin/sh
# The Czech clock in a real window under the time the headless test gives it
# (tests/projects/clock/fixed_time.sh: 10:08:30 and three ticks): once its repeated action has
# moved the hands the window shows clock.png, the headless reference, and the page it ends with
# is the same picture. The clock takes no clicks or keys; the window is only looked at.
#   clock_xdotool.sh QUELMAR EXAMPLES-FOLDER REFERENCE-FOLDER WINDOW-PICTURE
set -u
quelmar="$1"
examples="$2"
ref="$3"
# shellcheck source=tests/x11/xdotool_lib.sh
. "$(dirname "$0")/xdotool_lib.sh"
xd_picture_tool="$4"

"$ref/fixed_time.sh" "$examples/clock/hodiny.lgo" "$work/hodiny.lgo" || fail "the test's clock"
"$quelmar" pack --language czech -o "$work/clock.imp" "$work/hodiny.lgo" || fail "pack"
xd_start "$work/out" "$work/out" --window --seconds 6 --snapshot "$work/end.png" run "$work/clock.imp"
xd_window clock.imp
printf 'wait 1000\nsnapshot clock.png\n' >"$work/look.script"
xd_replay "$work/look.script" "$ref"
xd_end "$work/out"
[ -s "$work/out" ] && fail "the clock said: $(cat "$work/out")"
xd_same "$ref/clock.png" "$work/end.png" "the page at the end"
echo "ok: the window showed clock.png and ended on it"
