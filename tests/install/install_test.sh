#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs to open project
# files with the player: both programs, the MIME package, the desktop entry and the icon.
#   install_test.sh BUILD_DIR QUELMAR_SOURCE_DIR
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
for f in bin/quelmar bin/exeQuelmar share/applications/quelmar.desktop \
         share/mime/packages/quelmar.xml share/icons/hicolor/scalable/apps/quelmar.svg; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/quelmar" ] && [ -x "$prefix/bin/exeQuelmar" ] || fail "programs not executable"

# The installed player runs, and packs and runs a project from its new place.
"$prefix/bin/quelmar" --version >/dev/null || fail "installed quelmar does not start"
printf 'to startup\nprint "installed\nend\n' > "$prefix/p.lgo"
"$prefix/bin/quelmar" pack -o "$prefix/p.imp" "$prefix/p.lgo" || fail "installed quelmar cannot pack"
out=$("$prefix/bin/quelmar" run "$prefix/p.imp") || fail "installed quelmar cannot run a project"
[ "$out" = "installed" ] || fail "project printed '$out'"
"$prefix/bin/quelmar" pack -o "$prefix/p.iip" "$prefix/p.lgo" || fail "installed quelmar cannot pack a package"

grep -q '^Exec=quelmar --window run %f$' "$prefix/share/applications/quelmar.desktop" || fail "desktop entry's command"
grep -q '^MimeType=application/x-quelmar-project;application/x-quelmar-package;$' \
  "$prefix/share/applications/quelmar.desktop" || fail "desktop entry's types"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quelmar.desktop" || fail "desktop entry invalid"
fi

# The MIME package compiles, and names both kinds of file by their extensions.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime" || fail "MIME package does not compile"
  grep -q 'application/x-quelmar-project:\*\.imp' "$prefix/share/mime/globs2" || fail ".imp not registered"
  grep -q 'application/x-quelmar-package:\*\.iip' "$prefix/share/mime/globs2" || fail ".iip not registered"
  # xdg-mime reads the MIME database through `mimetype` outside a desktop session (without it, it
  # asks `file`, which knows nothing of packages installed here).
  if command -v xdg-mime >/dev/null && command -v mimetype >/dev/null; then
    export XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS="$prefix/share:/usr/share"
    t=$(xdg-mime query filetype "$prefix/p.imp")
    [ "${t%%;*}" = application/x-quelmar-project ] || fail "xdg-mime says '$t' for a project"
    # A package renamed keeps its type by its first bytes.
    cp "$prefix/p.iip" "$prefix/package-without-extension"
    t=$(xdg-mime query filetype "$prefix/package-without-extension")
    [ "${t%%;*}" = application/x-quelmar-package ] || fail "xdg-mime says '$t' for a package without its extension"
  fi
fi
echo "install test: ok ($prefix)"
