#!/bin/sh
# The engine and other programs share the clipboard (run under Xvfb): text both ways with Czech
# letters, images as PNG both ways, and a project from one engine to another. xclip stands for the
# other programs. Usage: clipboard_xclip.sh QUELMAR IMAGES_DIR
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
exit $fail
