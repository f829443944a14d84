#!/usr/bin/env bash
# The install: into a temporary prefix, then the installed launcher runs the game headless
# from another folder for a fixed number of frames, in a player's folder of its own, writing
# nothing where it was run; the desktop entry, the AppStream metadata and the manual page pass
# their validators. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli groff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
share=$prefix/share
for f in bin/blockbreak libexec/blockbreak/blockbreak share/blockbreak/flower.elf \
  share/blockbreak/title01.bmp share/blockbreak/GLASS.WAV share/applications/org.blockbreak.Blockbreak.desktop \
  share/metainfo/org.blockbreak.Blockbreak.metainfo.xml share/man/man6/blockbreak.6.gz \
  share/doc/blockbreak/copyright; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 48 64 128 192 256 512; do
  icon=$share/icons/hicolor/${size}x${size}/apps/org.blockbreak.Blockbreak.png
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $icon"
done

# The player's folder holds a stale link from an earlier install and a file of the player's.
data=$tmp/data
mkdir -p "$data/blockbreak" "$tmp/elsewhere"
ln -s /nonexistent/title01.bmp "$data/blockbreak/title01.bmp"
cp "$share/blockbreak/pong.wav" "$data/blockbreak/pong.wav"
run() {
  (cd "$tmp/elsewhere" && env HOME="$tmp/home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$tmp/config" \
    BLOCKBREAK_FRONTEND=headless BLOCKBREAK_VSYNC=unthrottled BLOCKBREAK_AUDIO=none \
    BLOCKBREAK_SOUND_PACE=instant BLOCKBREAK_EXIT_FRAME=60 "$@")
}
run "$prefix/bin/blockbreak" -640x480 >"$tmp/out" 2>"$tmp/err" || { cat "$tmp/err"; fail "the launcher's run"; }
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "the run wrote into the folder it was run from: $(ls -A "$tmp/elsewhere")"
[ ! -e "$tmp/home" ] || fail "the run made $tmp/home instead of using XDG_DATA_HOME"
[ "$(readlink -f "$data/blockbreak/title01.bmp")" = "$(readlink -f "$share/blockbreak/title01.bmp")" ] ||
  fail "the stale link to title01.bmp was not renewed"
[ -f "$data/blockbreak/pong.wav" ] && [ ! -L "$data/blockbreak/pong.wav" ] ||
  fail "the player's own pong.wav was replaced"
[ -L "$data/blockbreak/flower.elf" ] || fail "no link to flower.elf"
[ -f "$data/blockbreak/lqzScreencapDebug.txt" ] || fail "the game did not run in the player's folder"

# A relative capture name means the folder the launcher was run from.
run env BLOCKBREAK_CAPTURE=shot.png "$prefix/bin/blockbreak" >/dev/null 2>"$tmp/err" || { cat "$tmp/err"; fail "the run with a capture"; }
[ "$(ls -A "$tmp/elsewhere")" = shot.png ] || fail "the capture is not where the launcher was run"

# Without XDG_DATA_HOME the folder is ~/.local/share/blockbreak.
(cd "$tmp/elsewhere" && env -u XDG_DATA_HOME HOME="$tmp/home" BLOCKBREAK_FRONTEND=headless \
  BLOCKBREAK_VSYNC=unthrottled BLOCKBREAK_AUDIO=none BLOCKBREAK_SOUND_PACE=instant \
  BLOCKBREAK_EXIT_FRAME=5 "$prefix/bin/blockbreak" >/dev/null 2>&1) || fail "the run without XDG_DATA_HOME"
[ -L "$tmp/home/.local/share/blockbreak/flower.elf" ] || fail "no player's folder under HOME"

desktop-file-validate "$share/applications/org.blockbreak.Blockbreak.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$share/metainfo/org.blockbreak.Blockbreak.metainfo.xml" || fail "appstreamcli validate"
# The page renders with no warning (-ww: every warning; -z: no output, only the checks).
warnings=$(zcat "$share/man/man6/blockbreak.6.gz" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page: $warnings"
zcat "$share/man/man6/blockbreak.6.gz" | groff -man -Tutf8 -P-cbou 2>/dev/null | grep -q "XDG_CONFIG_HOME/blockbreak/settings" ||
  fail "the manual page does not render its text"
echo "install: ok"
