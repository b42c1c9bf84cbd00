#!/usr/bin/env bash
# The studio on the real window with large images: the time from APPLY to the result shown
# (decoded) for a 2048 x 2048 and a 4096 x 4096 photo-like PNG, split into the engine
# (run_morvane), the preview (image_preview) and the page (the rest), and the summed peak memory
# of the studio's processes once the 4096 x 4096 image has been loaded and a tool applied.
# Runs under Xvfb through WebKitWebDriver. Argument: the build folder (default build).
set -uo pipefail
# shellcheck source=lib/window.sh source-path=SCRIPTDIR
source "$(dirname "$0")/lib/window.sh"
window_bench studio "${1:-build}"
require_tools vips

# Photo-like RGBA pictures (structure at three scales, light sensor noise, a varying alpha), four
# of each size that differ in their blue band: every timed run gets an image not seen before.
# The 4096 x 4096 ones are about 42 MB, so their data URLs stay under the 64 MiB the web view
# takes for a URL. STUDIO_BENCH_IMAGES names a folder to keep them in between runs.
images="${STUDIO_BENCH_IMAGES:-$work/images}"
mkdir -p "$images"
for size in 2048 4096; do
  [ -f "$images/photo-$size-3.png" ] && continue
  (cd "$images" &&
    vips perlin p1.v $size $size --cell-size 300 --uchar --seed 1 &&
    vips perlin p2.v $size $size --cell-size 170 --uchar --seed 2 &&
    vips gaussnoise n.v $size $size --sigma 2 --mean 0 --seed 4 &&
    vips add p1.v n.v r.v && vips cast r.v r8.v uchar &&
    vips add p2.v n.v g.v && vips cast g.v g8.v uchar &&
    vips linear p2.v a.v 4 " -300" && vips cast a.v a8.v uchar || exit 1
    for variant in 0 1 2 3; do
      vips linear p1.v b.v 0.5 $((40 + 7 * variant)) && vips cast b.v b8.v uchar &&
        vips bandjoin "r8.v g8.v b8.v a8.v" rgba.v &&
        vips copy rgba.v "photo-$size-$variant.png" --interpretation srgb || exit 1
    done
    rm -f ./*.v) || exit 1
done
echo "inputs: $(stat -c %s "$images/photo-2048-0.png") and" \
  "$(stat -c %s "$images/photo-4096-0.png") bytes"


WEBDRIVER_URL="http://127.0.0.1:$port" MORVANE_BIN="$binary" DRIVER_PID="$driver_pid" \
  IMAGE_DIR="$images" node "$here/studio.mjs"
