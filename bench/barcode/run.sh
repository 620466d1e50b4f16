#!/usr/bin/env bash
# Times the barcode library against libzint: 10,000 symbols each of EAN-13,
# Code 39, Code 128, Interleaved 2 of 5, Codabar, PDF417, DataMatrix and
# Maxicode encoded and rastered at the same module pixels (Release build, no
# sanitizers), and prints each ratio beside its goal (at most 1.0 times
# libzint's time).
# Run on demand:
#   bench/barcode/run.sh [BUILD_DIR]
# BUILD_DIR defaults to build/bench (scripts/bench's Release build, with
# the benchmarks).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target barcode_bench >/dev/null

results=$(mktemp "${TMPDIR:-/tmp}/barcodebench-XXXXXX")
trap 'rm -f "$results"' EXIT
"$build/bin/barcode_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results" --benchmark_out_format=json >/dev/null

python3 - "$results" <<'PY'
import json, sys

goal = 1.0
times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    _, case, side = b["run_name"].split("/")[:3]
    times.setdefault(case, {})[side] = b["real_time"]
failed = 0
for case, t in times.items():
    ratio = t["ours"] / t["reference"]
    verdict = "met" if ratio <= goal else "MISSED"
    failed += verdict == "MISSED"
    print("%-10s ours %8.1f ms  libzint %8.1f ms  ratio %5.2f  goal <= %.2f  %s"
          % (case, t["ours"], t["reference"], ratio, goal, verdict))
sys.exit(1 if failed else 0)
PY
