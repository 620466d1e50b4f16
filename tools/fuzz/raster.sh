#!/usr/bin/env bash
# Builds the raster formats' libFuzzer targets with clang and runs each for a
# while: BMP, GIF, DCX/PCX, and whatever detection finds (every page read).
#   tools/fuzz/raster.sh [seconds per target]     (default 180)
# Seeds are the format tests' fixtures, with TIFF, JPEG and PNG files
# converted from them by rasterconv. Crashes and slow inputs land in
# build/fuzz-raster/findings/TARGET/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${RASTER_FUZZ_BUILD:-"$top/build/fuzz-raster"}
seconds=${1:-180}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_RASTER_FUZZ=ON >/dev/null
targets=(bmp gif dcx detect)
cmake --build "$build" -j 4 --target rasterconv "${targets[@]/#/quarvel_raster_fuzz_}"

fixtures="$build/fixtures"
rm -rf "$fixtures"
python3 "$top/render/graphics/testdata/format_fixtures.py" "$fixtures" >/dev/null
mkdir -p "$build/corpus"/{bmp,gif,dcx,detect}
cp "$fixtures"/*.bmp "$build/corpus/bmp/"
cp "$fixtures"/*.gif "$build/corpus/gif/"
cp "$fixtures"/*.pcx "$fixtures"/*.dcx "$build/corpus/dcx/"
cp "$fixtures"/*.bmp "$fixtures"/*.gif "$fixtures"/*.pcx "$fixtures"/*.dcx "$fixtures"/*.png "$build/corpus/detect/"
for source in bmp8.bmp gif_pages.gif pcx_mono.pcx png_rgba8.png; do
    for extension in tif jpg; do
        "$build/bin/rasterconv" convert "$fixtures/$source" "$build/corpus/detect/$source.$extension"
    done
done

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
status=0
for target in "${targets[@]}"; do
    mkdir -p "$build/findings/$target"
    echo "== $target"
    "$build/bin/quarvel_raster_fuzz_$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
        -timeout=10 -artifact_prefix="$build/findings/$target/" -print_final_stats=1 \
        "$build/corpus/$target" || status=1
done
exit $status
