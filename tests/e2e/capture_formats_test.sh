#!/usr/bin/env bash
# Captures in TGA, PPM and BMP hold the same picture as the PNG capture of the same frame, as
# outside decoders read them: Pillow for all four, netpbm for all four (through PNG files of
# its own). Usage: capture_formats_test.sh GAME DATA_DIR
set -euo pipefail
game=$1
data=$2
for tool in pamfile pnmtopng tgatoppm bmptopnm; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (netpbm, scripts/deps)"; exit 77; }
done
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c "import PIL" 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "SKIP: Pillow is not installed (python3-pil, scripts/deps)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The descriptor numbers the game prints for its sound devices depend on what else holds one
# at that moment (the sanitizers' runtime opens and closes pipes on other threads): only the
# rest is compared.
plain() {
  tr -d '\n' <"$1" | sed -e 's/vmem_ addr:[0-9a-f]*//g' -e 's/write_targa, writing tga file //g' \
    -e 's/write_ppm, writing ppm file //g' -e 's/\(dsp1\{0,1\}ID=\)[0-9]*/\1N/g'
}
for f in "$data"/*; do [ -f "$f" ] && ln -s "$f" "$tmp/"; done
cd "$tmp"

# Frame 40 shows the title picture; -pal gives a picture of another size than the window's.
for mode in -640x480 -pal; do
  for ext in png tga ppm bmp; do
    env BLOCKBREAK_FRONTEND=headless BLOCKBREAK_VSYNC=unthrottled BLOCKBREAK_AUDIO=none \
      BLOCKBREAK_SOUND_PACE=instant BLOCKBREAK_EXIT_FRAME=41 BLOCKBREAK_CAPTURE_FRAME=40 \
      BLOCKBREAK_CAPTURE="shot$mode.$ext" "$game" "$mode" >"out.$ext" 2>"err.$ext" ||
      { cat "err.$ext"; fail "the run capturing $ext"; }
    [ -s "shot$mode.$ext" ] || fail "no $ext capture"
  done
  # The standard output differs only by the writers' announcements (the title's load prints a
  # buffer address, which differs from run to run, and no line break).
  for ext in tga ppm bmp; do
    [ "$(plain "out.$ext")" = "$(plain out.png)" ] ||
      fail "standard output of the $ext run: '$(plain "out.$ext")' against '$(plain out.png)'"
  done
  pamfile "shot$mode.ppm" | grep -q "PPM raw" || fail "pamfile: $(pamfile "shot$mode.ppm")"
  pnmtopng "shot$mode.ppm" >"netpbm-ppm$mode.png"
  tgatoppm "shot$mode.tga" | pnmtopng >"netpbm-tga$mode.png"
  bmptopnm "shot$mode.bmp" 2>/dev/null | pnmtopng >"netpbm-bmp$mode.png"
  "$python" - "$mode" <<'PY' || fail "pixels differ ($mode)"
import sys
from PIL import Image
mode = sys.argv[1]
def pixels(name):
    with Image.open(name) as image:
        return image.size, image.convert("RGB").tobytes()
reference = pixels(f"shot{mode}.png")
colours = len(set(zip(*[iter(reference[1])] * 3)))
assert colours > 16, f"the reference frame is nearly blank ({colours} colours)"
for name in [f"shot{mode}.tga", f"shot{mode}.ppm", f"shot{mode}.bmp",
             f"netpbm-ppm{mode}.png", f"netpbm-tga{mode}.png", f"netpbm-bmp{mode}.png"]:
    size, data = pixels(name)
    if (size, data) != reference:
        print(f"{name}: {size}, differs from the PNG capture {reference[0]}")
        sys.exit(1)
print(f"{mode}: {reference[0]} the same in every format and decoder")
PY
done
