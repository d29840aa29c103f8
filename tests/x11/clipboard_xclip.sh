#!/bin/sh
# The engine and other programs share the clipboard (run under Xvfb): text both ways with Czech
# letters, images as PNG both ways, a project from one engine to another, and a text of more than
# 1 MB and a picture of more than 2 MB both ways, which travel in pieces. xclip stands for the other
# programs. Usage: clipboard_xclip.sh QUELMAR IMAGES_DIR
set -u
Q=$1
cd "$2" || exit 1
if ! command -v xclip >/dev/null 2>&1; then
  echo "xclip is not installed: clipboard test skipped"
  exit 77
fi
fail=0
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}
# An engine keeps serving what it put while it runs: each copy waits for the paste meanwhile.
"$Q" eval 'savetext "clipboard "|Příliš žluťoučký kůň| wait 3000' &
sleep 1.5
check "text from the engine" "Příliš žluťoučký kůň" "$(xclip -o -selection clipboard | tr -d '\r')"
wait

printf 'Úpěl ďábelské ódy' | xclip -i -selection clipboard
check "text into the engine" "Úpěl ďábelské ódy" "$("$Q" eval 'readfrom "clipboard print readword')"

"$Q" eval 'saveimage "clipboard loadimage "picture.png wait 3000' &
sleep 1.5
targets=$(xclip -o -selection clipboard -t TARGETS | tr '\n' ',')
check "targets of an image" "TARGETS,image/png,Strobian (Images)," "$targets"
xclip -o -selection clipboard -t image/png > "${TMPDIR:-/tmp}/qm_clip_$$.png"
check "the image pastes as PNG" "89504e470d0a1a0a" "$(head -c 8 "${TMPDIR:-/tmp}/qm_clip_$$.png" | od -An -tx1 | tr -d ' \n')"
wait
xclip -i -selection clipboard -t image/png "${TMPDIR:-/tmp}/qm_clip_$$.png"
rm -f "${TMPDIR:-/tmp}/qm_clip_$$.png"
check "a PNG loads as an image" "$("$Q" eval 'show imagesize loadimage "picture.png')" \
  "$("$Q" eval 'show imagesize loadimage "clipboard')"

# The project's stream goes across whole: the second engine reads the same text and loads it,
# the carried turtle on a page of its own (the second engine has a page1 already).
"$Q" eval 'new "turtle [name carried pos [30 40]] save "clipboard print count loadtext "clipboard wait 3000' > "${TMPDIR:-/tmp}/qm_clip_$$.txt" &
sleep 1.5
second=$("$Q" eval 'make "n count loadtext "clipboard load "clipboard print list :n ask last pagelist [ask "carried [pos]]' 2>&1 | tr -d '[]')
wait
check "a project into a second engine" "$(head -n 1 "${TMPDIR:-/tmp}/qm_clip_$$.txt") 30 40" "$second"
wait
rm -f "${TMPDIR:-/tmp}/qm_clip_$$.txt"

# Large data travels in pieces (xclip sends more than about 1 MB so, the engine more than 256 KB).
# awaits PATTERN COMMAND...: waits until the command's output holds the pattern (20 s at most).
awaits() {
  pattern=$1
  shift
  n=0
  while [ $n -lt 200 ]; do
    if "$@" 2>/dev/null | grep -q "$pattern"; then return 0; fi
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}
big=$(mktemp -d)
# A text of 20000 lines (1.2 MB) into the engine, and back with a first line of its own.
i=0
while [ $i -lt 20000 ]; do printf 'line %05d of a long text that goes through the clipboard in pieces\n' $i; i=$((i + 1)); done >"$big/text.txt"
xclip -i -selection clipboard "$big/text.txt"
"$Q" eval 'savetext "clipboard fput "first loadtext "clipboard' 'wait 60000' >"$big/engine.out" 2>&1 &
engine=$!
if awaits '^first' xclip -o -selection clipboard; then
  xclip -o -selection clipboard | tr -d '\r' >"$big/back.txt"
  { echo first; cat "$big/text.txt"; } | cmp -s - "$big/back.txt"
  check "a 1.2 MB text both ways" "same" "$([ $? = 0 ] && echo same || echo "differs: $(wc -c <"$big/back.txt") bytes")"
else
  check "a 1.2 MB text both ways" "first" "$(xclip -o -selection clipboard | head -c 40) $(cat "$big/engine.out")"
fi
kill $engine 2>/dev/null
wait $engine 2>/dev/null

# A picture of 840 x 840 pixels of noise (a PNG of about 2.1 MB): from an engine to xclip, from
# xclip into a second engine, and from that engine again; both PNGs are the same bytes, so every
# pixel came through.
{ printf 'BM\066\114\040\000\000\000\000\000\066\000\000\000\050\000\000\000\110\003\000\000\110\003\000\000\001\000\030\000'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
  head -c 2116800 /dev/urandom; } >"$big/noise.bmp"
cd "$big" || exit 1
for round in 1 2; do
  if [ $round = 1 ]; then source='"noise.bmp'; else source='"clipboard'; xclip -i -selection clipboard -t image/png p1.png; fi
  "$Q" eval "saveimage \"clipboard loadimage $source" 'wait 60000' >engine.out 2>&1 &
  engine=$!
  if awaits 'Strobian (Images)' xclip -o -selection clipboard -t TARGETS; then
    xclip -o -selection clipboard -t image/png >p$round.png
  else
    echo "FAIL: round $round: the engine did not take the clipboard: $(cat engine.out)"
    fail=1
  fi
  kill $engine 2>/dev/null
  wait $engine 2>/dev/null
done
size=$(stat -c %s p1.png 2>/dev/null || echo 0)
check "a PNG of more than 2 MB" "yes" "$([ "$size" -gt 2000000 ] && echo yes || echo "no: $size bytes")"
check "a 2 MB picture both ways" "same" "$(cmp -s p1.png p2.png && echo same || echo differs)"
cd / && rm -rf "$big"
exit $fail
