#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder, and it holds the installed files
# under /usr with the runtime libraries as dependencies. lintian's findings are printed; an
# error other than the known ones below fails. Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/blockbreak_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/blockbreak ./usr/libexec/blockbreak/blockbreak ./usr/share/blockbreak/flower.elf \
  ./usr/share/applications/org.blockbreak.Blockbreak.desktop ./usr/share/man/man6/blockbreak.6.gz \
  ./usr/share/icons/hicolor/512x512/apps/org.blockbreak.Blockbreak.png ./usr/share/doc/blockbreak/copyright; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libx11-6 libpng16 libelf1 libc6; do
  grep -q "$lib" <<<"$depends" || fail "no dependency on $lib: $depends"
done
if command -v lintian >/dev/null; then
  lintian --allow-root --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
  cat "$tmp/lintian"
  # Known and left: the package has no real maintainer address yet, and the game is started
  # from /usr/bin rather than /usr/games (the layout GNUInstallDirs gives every install).
  errors=$(grep "^E: " "$tmp/lintian" | grep -v -e " bogus-mail-host" \
    -e " package-section-games-but-contains-no-game" || true)
  [ -z "$errors" ] || fail "lintian reports errors: $errors"
fi
echo "package: ok ($(basename "$deb"))"
