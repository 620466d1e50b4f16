#!/usr/bin/env bash
# Times the raster library against gdk-pixbuf and cairo (group "methods"),
# its codecs against libpng, libjpeg-turbo, libtiff, giflib and gdk-pixbuf's
# BMP loader (group "codecs") on A4 pages made in memory, and its vector
# drawing against cairo and FreeType (group "vector") (Release build, no
# sanitizers), and prints each ratio beside its goal.
# Run on demand:
#   bench/raster/run.sh GROUP [BUILD_DIR]
# GROUP is a benchmark group ("methods", "codecs" or "vector"); BUILD_DIR
# defaults to build/bench (scripts/bench's Release build, with the
# benchmarks).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
group=${1:-methods}
build=${2:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target raster_bench >/dev/null

results=$(mktemp "${TMPDIR:-/tmp}/rasterbench-XXXXXX")
trap 'rm -f "$results"' EXIT
"$build/bin/raster_bench" --benchmark_filter="^$group/" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results" --benchmark_out_format=json >/dev/null

python3 - "$results" "$group" <<'PY'
import json, sys

# Ours over the reference, at most.
goals = {
    "area_to_96dpi": 1.5,      # gdk_pixbuf_scale_simple, GDK_INTERP_TILES
    "area_to_150pct": 1.5,
    "nearest_to_96dpi": 1.2,   # GDK_INTERP_NEAREST
    "nearest_to_150pct": 1.2,
    "quarter_turn_rgb": 1.2,   # gdk_pixbuf_rotate_simple
    "mirror_rgb": 1.2,         # gdk_pixbuf_flip
    "quarter_turn_mono": 0.25, # gdk-pixbuf turning the page as rgb
    "rotate_30_bilinear": 3.0, # cairo, CAIRO_FILTER_BILINEAR
    "barcode": 1.5,            # cairo_fill and cairo_stroke on A1, no antialiasing
    "star_10000": 2.0,         # cairo_fill
    "random_polygons": 2.0,    # cairo_fill, both fill rules
    "polylines_round": 2.0,    # cairo_stroke
    "polylines_miter": 2.0,    # cairo_stroke
    "glyph_outlines": 1.5,     # FT_Outline_Get_Bitmap
    "text_warm": 0.5,          # FT_Load_Char(FT_LOAD_RENDER | FT_LOAD_MONOCHROME) and copying the bits
    "text_cold": 1.1,
    "png_decode_rgb": 1.1,     # libpng called directly
    "png_encode_rgb": 1.1,
    "png_decode_mono": 1.1,
    "png_encode_mono": 1.1,
    "jpeg_decode_rgb": 1.1,    # libjpeg-turbo called directly
    "jpeg_encode_rgb": 1.1,
    "tiff_decode_rgb": 1.1,    # libtiff called directly
    "tiff_encode_rgb": 1.1,
    "tiff_decode_mono_g4": 1.1,
    "tiff_encode_mono_g4": 1.1,
    "gif_decode_rgb": 1.2,     # giflib's DGifSlurp
    "bmp_decode_rgb": 1.0,     # gdk-pixbuf's BMP loader
}
path, group = sys.argv[1], sys.argv[2]
times = {}
for b in json.load(open(path))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    _, case, side = b["run_name"].split("/")[:3]
    times.setdefault(case, {})[side] = b["real_time"]
failed = 0
for case, t in times.items():
    ours, theirs = t["ours"], t["reference"]
    ratio = ours / theirs
    goal = goals.get(case)
    verdict = "met" if goal is None or ratio <= goal else "MISSED"
    failed += verdict == "MISSED"
    goal_text = "none" if goal is None else "<= %.2f" % goal
    print("%-20s ours %8.1f ms  reference %8.1f ms  ratio %5.2f  goal %s  %s"
          % (case, ours, theirs, ratio, goal_text, verdict))
sys.exit(1 if failed else 0)
PY
