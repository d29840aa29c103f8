#!/usr/bin/env bash
# quelmar pack, info, unpack and run end to end: a project text packed as a project, a package
# and a standalone engine runs the same in each shape (output and snapshot); a Czech project
# runs in Czech in an engine started without a language; hostile files end with clear errors.
#   pack_run.sh QUELMAR SOURCE-FOLDER
set -u
quelmar="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
"$quelmar" pack -o demo.imp "$src/demo/demo.lgo" || fail "pack .imp"
# Options may come before the command as well as after it.
"$quelmar" --file "$src/demo/demo.lgo" pack -o demo.iip "$src/demo" || fail "pack .iip"
"$quelmar" pack --standalone -o demo.run "$src/demo/demo.lgo" || fail "pack --standalone"
[ "$(head -c 5 demo.iip)" = "IIP01" ] || fail "package header"

"$quelmar" run demo.imp --snapshot imp.png >imp.out 2>&1 || fail "run .imp: $(cat imp.out)"
"$quelmar" --snapshot iip.png run demo.iip >iip.out 2>&1 || fail "run .iip: $(cat iip.out)"
./demo.run --snapshot run.png >run.out 2>&1 || fail "run standalone: $(cat run.out)"
grep -qx ready imp.out || fail "the startup procedure did not run: $(cat imp.out)"
cmp -s imp.out iip.out && cmp -s imp.out run.out || fail "outputs differ"
cmp -s imp.png iip.png && cmp -s imp.png run.png || fail "snapshots differ"

"$quelmar" info demo.iip >info.out || fail "info"
grep -q '^shape: package' info.out && grep -q '?project.imp' info.out && grep -q 'chunks: 1 \[TX 1\]' info.out ||
  fail "info says: $(cat info.out)"
grep -q '^names this engine lacks: 0$' info.out || fail "demo uses names this engine lacks: $(cat info.out)"
printf 'to hop\nfd 10 wiggle\nend\n\nfrobnicate 3\n' >odd.lgo
"$quelmar" pack -o odd.imp odd.lgo || fail "pack odd"
grep -q '^names this engine lacks: 2 frobnicate wiggle$' <("$quelmar" info odd.imp) || fail "lacking names: $("$quelmar" info odd.imp)"
"$quelmar" unpack demo.imp out || fail "unpack"
cmp -s out/project.lgo "$src/demo/demo.lgo" || fail "unpacked text differs"

# Pictures the text names with `.loadimage "FILE` are packed as images, each once, and the text
# refers to them by number; a picture that cannot be read stops the packing with its name.
mkdir pics
"$quelmar" --snapshot pics/red.png eval "setpc 4 fd 50" || fail "a picture to pack"
printf 'make "pic (main'"'"'.loadimage "red.png)\nmake "same (main'"'"'.loadimage "red.png)\n' >pics/pics.lgo
"$quelmar" pack -o pics.imp pics || fail "pack with a picture"
"$quelmar" info pics.imp >info.out || fail "info of pictures"
grep -q 'chunks: 2 \[TX 1\] \[IM 1\]' info.out && grep -q 'image 1: 1 frames, 796x499' info.out ||
  fail "packed pictures: $(cat info.out)"
"$quelmar" unpack pics.imp pout || fail "unpack pictures"
[ "$(grep -c "loadimage 1)" pout/project.lgo)" = 2 ] && [ -s pout/image1-1.png ] || fail "unpacked: $(cat pout/project.lgo)"
mkdir nopic && printf 'make "pic .loadimage "blue.png\n' >nopic/p.lgo
if "$quelmar" pack -o nopic.imp nopic 2>err.out; then fail "packed a missing picture"; fi
grep -q 'cannot read the picture nopic/blue.png' err.out || fail "missing picture: $(cat err.out)"

# A Czech project runs in Czech, whatever the engine would start in.
"$quelmar" pack --language czech -o cz.imp "$src/czech/pozdrav.lgo" || fail "pack czech"
grep -q '^language: czech' <("$quelmar" info cz.imp) || fail "no language chunk"
out="$("$quelmar" run cz.imp 2>&1)" || fail "run czech: $out"
[ "$out" = "ahoj" ] || fail "czech output: $out"

# Without --language, a text that begins as saved projects do, "; language: NAME", is in that language.
{ printf '; language: "czech"\n\n'; cat "$src/czech/pozdrav.lgo"; } >cz2.lgo
"$quelmar" pack -o cz2.imp cz2.lgo || fail "pack a text that names its language"
grep -q '^language: czech' <("$quelmar" info cz2.imp) || fail "the header's language was not taken"
[ "$("$quelmar" run cz2.imp 2>&1)" = "ahoj" ] || fail "the header's language: $("$quelmar" run cz2.imp 2>&1)"

# A procedure right under a line of an instruction would be read as part of it and lost: refused
# with its line; after an empty line, or in line mode (";!"), it is a procedure of its own.
printf '; squares\nto square\nrepeat 4 [fd 10 rt 90]\nend\n' >lost.lgo
if "$quelmar" pack -o lost.imp lost.lgo 2>err.out; then fail "packed a procedure inside an instruction"; fi
grep -q 'lost.lgo:2: this procedure would be read as part of the instruction above it' err.out || fail "$(cat err.out)"
printf ';! one instruction a line\n; squares\nto square\nprint "square\nend\n\nto startup\nsquare\nend\n' >kept.lgo
"$quelmar" pack -o kept.imp kept.lgo || fail "line mode refused"
[ "$("$quelmar" run kept.imp 2>&1)" = "square" ] || fail "line mode: $("$quelmar" run kept.imp 2>&1)"

# A character outside code page 1250 is refused when packing.
printf 'print "\xe2\x82\xac\xe2\x98\x83\n' >snow.lgo
if "$quelmar" pack -o snow.imp snow.lgo 2>err.out; then fail "packed a character outside code page 1250"; fi
grep -q 'snow.lgo:1: a character outside code page 1250' err.out || fail "message: $(cat err.out)"

# A package of a newer version stops with the plug-in's message; a damaged directory is refused.
printf 'IIP02rest' >new.iip
if "$quelmar" run new.iip 2>err.out; then fail "ran a newer package"; fi
grep -q 'Plugin error: The file seems to need a newer version of Quelmar Logo Plugin' err.out || fail "$(cat err.out)"
printf 'IIP01\xff\xff\xff\x7f\x00\x00\x00\x00PIMA' >bad.iip
if timeout 10 "$quelmar" run bad.iip 2>err.out; then fail "ran a damaged package"; fi
grep -q 'number of entries' err.out || fail "damaged package: $(cat err.out)"
# A plain text stops at the first error that nothing catches; a caught one lets it go on.
printf 'print 1\nfrobnicate\nprint 2\n' >stops.lgo
out="$("$quelmar" run stops.lgo 2>/dev/null)" && fail "an error was not reported"
[ "$out" = "1" ] || fail "the text went on after its error: $out"
printf 'print 1\ncatch "error [frobnicate]\nprint 2\n' >caught.lgo
out="$("$quelmar" run caught.lgo)" || fail "a caught error was reported"
[ "$out" = "$(printf '1\n2')" ] || fail "caught: $out"
echo ok
