#!/usr/bin/env bash
# quelmar's command line for plain texts: eval's arguments join with blanks, but a definition spreads
# over them as over a file's lines; a definition left open at the end of a file or of eval's text is
# an error naming it (exit 1), never silence; options may follow eval's text, and "--" ends them; a
# project or a package is read once.
#   command_line.sh QUELMAR
set -u
quelmar="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# run EXPECTED-STATUS EXPECTED-STDOUT ARGS...: stdout must match exactly; stderr is kept in err.txt.
run() {
  local status=$1 out=$2
  shift 2
  local got
  got="$(QUELMAR_BACKEND=headless timeout 60 "$quelmar" "$@" 2>err.txt)"
  local st=$?
  [ "$st" = "$status" ] || fail "quelmar $*: exit $st, not $status (stderr: $(cat err.txt))"
  [ "$got" = "$out" ] || fail "quelmar $*: printed '$got', not '$out' (stderr: $(cat err.txt))"
}

run 0 9 eval 'to sq :x' 'output :x * :x' 'end' 'print sq 3'
run 0 "$(printf '9\n16')" eval 'to sq :x' 'output :x * :x' 'end' 'print sq 3' 'print sq 4'
run 0 "$(printf 'a\nb')" eval 'print "a' 'print "b'
# Words given one by one make one line, as a shell splits them.
run 0 6 eval print 1 + 5

# Unfinished definitions, in eval and in files, name themselves.
run 1 "" eval 'to sq :x' 'output :x * :x'
grep -q 'sq' err.txt && grep -q 'not finished' err.txt || fail "eval's open definition: $(cat err.txt)"
printf 'to cube :x\noutput :x * :x * :x\n' >open.logo
run 1 "" run open.logo
grep -q 'cube' err.txt && grep -q 'not finished' err.txt || fail "a file's open definition: $(cat err.txt)"
# A whole definition on its title line has no end line: the next lines are no longer silently lost.
printf 'to sq :x output :x * :x end\nprint sq 3\n' >oneline.logo
run 1 "" run oneline.logo
grep -q 'sq' err.txt && grep -q 'not finished' err.txt || fail "a one-line definition: $(cat err.txt)"
# The report in the engine's language.
run 1 "" --language czech eval 'nauč dvakrát :x' 'výstup :x * 2'
grep -q 'dvakrát' err.txt && grep -q 'není dokončená' err.txt || fail "Czech report: $(cat err.txt)"

# Options after eval's lines are options; "--" ends them.
run 0 a eval 'piš "a' --language czech
# Without --seconds read as an option this would run until the time-out.
run 0 "" eval 'forever [wait 10]' --seconds 0.5
run 1 "" eval -- --help
grep -q usage err.txt && fail "--help after -- was read as an option"
# A line may begin with a minus sign.
run 0 -3 eval 'print -3'

# A project or a package is read once, whole: given through a pipe, which can be read only once (and
# whose name has no extension), it runs. Both are written byte for byte here.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
text=$'to startup\r\nprint "piped\r\nend\r\n'
{ printf 'LGF04'; printf "$(le32 1)"; printf 'TX 1'; printf "$(le32 ${#text})"; printf '%s' "$text"; } >project.imp
size=$(stat -c %s project.imp)
{ printf 'IIP01'; cat project.imp; printf "$(le32 1)"; printf '?project.imp\0'; printf "$(le32 "$size")"
  printf "$(le32 $((13 + 4)))"; printf 'PIMA'; } >package.iip
for f in project.imp package.iip; do
  rm -f pipe
  mkfifo pipe
  cat "$f" >pipe &
  run 0 piped run pipe
  wait
done
echo "command line: ok"
