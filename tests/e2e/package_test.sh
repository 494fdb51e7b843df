#!/usr/bin/env bash
# The Debian package as CPack makes it from this build: its contents and relations, lintian
# without errors or unexplained warnings, the desktop entry, the manual pages rendered, and the
# programs run from the unpacked tree (their data found beside them, as after an install).
# Usage: package_test.sh KODAL BUILD_DIR
set -u
BUILD=$(cd "$2" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot lintian man desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
# The package is made from the Release build; a sanitizer build is never shipped.
grep -q '^SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" && { echo "a sanitizer build: skipped"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

(cd "$BUILD" && fakeroot cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log"; echo "FAIL: cpack"; exit 1; }
DEB=$(ls "$WORK"/out/tirel_*.deb)

dpkg-deb -c "$DEB" | awk '{print $6}' >"$WORK/contents"
for f in ./usr/bin/kodal ./usr/bin/nixe ./usr/bin/nixe-chat ./usr/bin/nixe-tpf \
  ./usr/share/tirel/Tirel.ini ./usr/share/applications/nixe.desktop \
  ./usr/share/doc/tirel/copyright ./usr/share/doc/tirel/changelog.gz \
  ./usr/share/man/man1/kodal.1.gz ./usr/share/man/man1/nixe.1.gz \
  ./usr/share/man/man1/nixe-chat.1.gz ./usr/share/man/man1/nixe-tpf.1.gz; do
  grep -qxF "$f" "$WORK/contents" || fail "the package lacks $f"
done
# Nothing of the build or the tests goes in.
grep -E 'unit_tests|_driver|/tests/|CMakeFiles' "$WORK/contents" && fail "build or test files in the package"

# Depends: the linked libraries (dpkg-shlibdeps) and what is opened or run at run time.
field() { dpkg-deb -f "$DEB" "$1"; }
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$WORK/depends"
for dep in libc6 libstdc++6 libjpeg62-turbo libssl3 libsdl2-2.0-0 wget; do
  grep -qxF "$dep" "$WORK/depends" || fail "Depends lacks $dep: $(field Depends)"
done
field Recommends | grep -q "mbrola-br4" || fail "Recommends lacks mbrola-br4"
for s in brltty speech-dispatcher; do field Suggests | grep -q "$s" || fail "Suggests lacks $s"; done

lintian --fail-on error,warning "$DEB" >"$WORK/lintian" 2>&1 || { cat "$WORK/lintian"; fail "lintian"; }

mkdir "$WORK/root"
dpkg-deb -x "$DEB" "$WORK/root"
desktop-file-validate "$WORK/root/usr/share/applications/nixe.desktop" || fail "desktop entry"
grep -qx 'Exec=nixe' "$WORK/root/usr/share/applications/nixe.desktop" || fail "the menu does not start nixe from PATH"

for page in kodal nixe nixe-chat nixe-tpf; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$WORK/root/usr/share/man/man1/$page.1.gz" 2>"$WORK/man.err")
  [[ -s $WORK/man.err ]] && fail "man $page: $(cat "$WORK/man.err")"
  grep -q "NOME" <<<"$out" && grep -q "$page" <<<"$out" || fail "man $page rendered nothing useful"
done

# The unpacked programs: their data is found at ../share/tirel, the user's files start afresh.
export XDG_CONFIG_HOME=$WORK/home/config XDG_STATE_HOME=$WORK/home/state XDG_DATA_HOME=$WORK/home/data
export HOME=$WORK/home TIREL_AUDIO=null
mkdir -p "$HOME"
printf 'seja x 2\nsoma x 2\nescreve mudo "instalado " x\n' >"$WORK/s.kod"
TIREL_SCREEN=$WORK/screen "$WORK/root/usr/bin/kodal" --frontend headless "$WORK/s.kod" >"$WORK/run.out" 2>&1 ||
  fail "kodal from the package: $(cat "$WORK/run.out")"
grep -q "^instalado 4" "$WORK/screen" 2>/dev/null || fail "kodal's screen: $(cat "$WORK/screen" 2>/dev/null)"
[[ -f $XDG_CONFIG_HOME/tirel/Tirel.ini ]] || fail "the first start did not make the user's Tirel.ini"
out=$("$WORK/root/usr/bin/nixe-chat" --help) || fail "nixe-chat --help failed"
grep -q "^uso: nixe-chat" <<<"$out" || fail "nixe-chat --help: $out"

((FAILED)) && exit 1
echo "ok"
