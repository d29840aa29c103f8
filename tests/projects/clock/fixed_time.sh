#!/bin/sh
# The clock of examples/clock as the tests run it: its procedure `teď`, the one place it reads the
# time, replaced by a clock that starts at 16:55:30 and ticks three times, so that a run of two
# seconds shows 16:55:33 whenever it runs (an afternoon hour, which a Czech clock writes 16, not 04).
#   fixed_time.sh HODINY.LGO OUT.LGO
set -u
sed -e 's/^výsledek (věta prvek 3 datum.*$/když :tiky < 3 [ulož "tiky :tiky + 1] výsledek (seznam 13 12 2026 16 55 30 + :tiky)/' \
    -e 's/^ciferník$/ulož "tiky 0 ciferník/' "$1" >"$2" || exit 1
[ "$(grep -c tiky "$2")" = 2 ] || { echo "FAIL: the clock's time is no longer read in one place" >&2; exit 1; }
