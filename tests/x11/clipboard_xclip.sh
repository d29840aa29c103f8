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
# awaits PATTERN COMMAND...: waits until the command's output holds the pattern (20 s at most).
# Each try is cut off after 5 s: xclip drops a request that reaches an owner busy with another
# transfer in pieces, or one that loses the clipboard meanwhile, and would wait for its answer forever.
awaits() {
  pattern=$1
  shift
  n=0
  while [ $n -lt 200 ]; do
    if timeout 5 "$@" 2>/dev/null | grep -q "$pattern"; then return 0; fi
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}
# serving INSTRUCTIONS: an engine that puts something on the clipboard and serves it until stopped.
serving() {
  "$Q" eval "$1" 'wait 60000' &
  engine=$!
}
stop_serving() {
  kill $engine 2>/dev/null
  wait $engine 2>/dev/null
}

# An engine keeps serving what it put while it runs.
serving 'savetext "clipboard "|Příliš žluťoučký kůň|'
awaits 'Příliš' xclip -o -selection clipboard
check "text from the engine" "Příliš žluťoučký kůň" "$(timeout 5 xclip -o -selection clipboard | tr -d '\r')"
stop_serving

printf 'Úpěl ďábelské ódy' | xclip -i -selection clipboard
check "text into the engine" "Úpěl ďábelské ódy" "$("$Q" eval 'readfrom "clipboard print readword')"

serving 'saveimage "clipboard loadimage "picture.png'
awaits 'Strobian (Images)' xclip -o -selection clipboard -t TARGETS
targets=$(timeout 5 xclip -o -selection clipboard -t TARGETS | tr '\n' ',')
check "targets of an image" "TARGETS,image/png,Strobian (Images)," "$targets"
timeout 5 xclip -o -selection clipboard -t image/png > "${TMPDIR:-/tmp}/qm_clip_$$.png"
check "the image pastes as PNG" "89504e470d0a1a0a" "$(head -c 8 "${TMPDIR:-/tmp}/qm_clip_$$.png" | od -An -tx1 | tr -d ' \n')"
stop_serving
xclip -i -selection clipboard -t image/png "${TMPDIR:-/tmp}/qm_clip_$$.png"
rm -f "${TMPDIR:-/tmp}/qm_clip_$$.png"
check "a PNG loads as an image" "$("$Q" eval 'show imagesize loadimage "picture.png')" \
  "$("$Q" eval 'show imagesize loadimage "clipboard')"

# The project's stream goes across whole: the second engine reads the same text and loads it,
# the carried turtle on a page of its own (the second engine has a page1 already).
# The first engine serves until another program takes the clipboard, then ends (and so writes out
# what it printed).
"$Q" eval 'new "turtle [name carried pos [30 40]] save "clipboard print count loadtext "clipboard' \
  'while [memberp "|Strobian (Images)| clipboard] [wait 10]' >"${TMPDIR:-/tmp}/qm_clip_$$.txt" &
engine=$!
awaits 'Strobian (Images)' xclip -o -selection clipboard -t TARGETS
second=$("$Q" eval 'make "n count loadtext "clipboard load "clipboard print list :n ask last pagelist [ask "carried [pos]]' 2>&1 | tr -d '[]')
printf 'taken' | xclip -i -selection clipboard
wait $engine
check "a project into a second engine" "$(head -n 1 "${TMPDIR:-/tmp}/qm_clip_$$.txt") 30 40" "$second"
rm -f "${TMPDIR:-/tmp}/qm_clip_$$.txt"

# Large data travels in pieces (xclip sends more than about 1 MB so, the engine more than 256 KB).
big=$(mktemp -d)
# A text of 20000 lines (1.2 MB) into the engine, and back with a first line of its own.
i=0
while [ $i -lt 20000 ]; do printf 'line %05d of a long text that goes through the clipboard in pieces\n' $i; i=$((i + 1)); done >"$big/text.txt"
xclip -i -selection clipboard "$big/text.txt"
"$Q" eval 'savetext "clipboard fput "first loadtext "clipboard' 'wait 60000' >"$big/engine.out" 2>&1 &
engine=$!
# Only the list of targets is asked for until the engine holds the clipboard (xclip offers no
# text/plain): xclip serves one transfer in pieces at a time, and the engine's must not wait.
if awaits '^text/plain;charset=utf-8$' xclip -o -selection clipboard -t TARGETS; then
  timeout 5 xclip -o -selection clipboard | tr -d '\r' >"$big/back.txt"
  { echo first; cat "$big/text.txt"; } | cmp -s - "$big/back.txt"
  check "a 1.2 MB text both ways" "same" "$([ $? = 0 ] && echo same || echo "differs: $(wc -c <"$big/back.txt") bytes")"
else
  check "a 1.2 MB text both ways" "first" "$(timeout 5 xclip -o -selection clipboard | head -c 40) $(cat "$big/engine.out")"
fi
stop_serving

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
    timeout 5 xclip -o -selection clipboard -t image/png >p$round.png
  else
    echo "FAIL: round $round: the engine did not take the clipboard: $(cat engine.out)"
    fail=1
  fi
  stop_serving
done
size=$(stat -c %s p1.png 2>/dev/null || echo 0)
check "a PNG of more than 2 MB" "yes" "$([ "$size" -gt 2000000 ] && echo yes || echo "no: $size bytes")"
check "a 2 MB picture both ways" "same" "$(cmp -s p1.png p2.png && echo same || echo differs)"
cd / && rm -rf "$big"
exit $fail
