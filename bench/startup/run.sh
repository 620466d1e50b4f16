#!/usr/bin/env bash
# Times start-up to the first page shown: Tessilo opening the leave-request
# sample until its page has been painted (TESSILO_QUIT_AFTER_FIRST_PAGE ends
# it there), against a minimal Qt window showing an 800 x 1100 image until
# it has been painted (goal: at most 1.5 times as long). Both run on Qt's
# offscreen platform, with private settings, cache and run-time folders
# (the warm-up run writes the script engine's cache, as a user's first
# start does); the figure is the median of eleven paired runs. Run on demand:
#   bench/startup/run.sh [BUILD_DIR]    (default build/bench, a Release
#                                        build with the benchmarks)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tessilo startup_reference samples >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/startupbench-XXXXXX")
# The run-time folder lives in memory, as a desktop session's does
# (/run/user/UID); the settings lie on disk.
run=$(mktemp -d /dev/shm/startupbench-XXXXXX 2>/dev/null || echo "$work/run")
trap 'rm -rf "$work" "$run"' EXIT
mkdir -p -m 0700 "$run" "$work/config"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
sample="$build/samples/leave-request.pxtp"
[ -f "$sample" ] || { echo "startup: no sample package at $sample" >&2; exit 1; }

millis() { local s; s=$(date +%s%N); timeout 20 "$@" >/dev/null 2>&1; echo $(( ($(date +%s%N) - s) / 1000000 )); }
ours=() theirs=()
# One warm-up each, then paired runs.
millis env TESSILO_QUIT_AFTER_FIRST_PAGE=1 "$build/bin/tessilo" "$sample" >/dev/null
millis "$build/bin/startup_reference" >/dev/null
for _ in $(seq 11); do
    ours+=("$(millis env TESSILO_QUIT_AFTER_FIRST_PAGE=1 "$build/bin/tessilo" "$sample")")
    theirs+=("$(millis "$build/bin/startup_reference")")
done
python3 - "${ours[*]}" "${theirs[*]}" "$(fc-list | wc -l)" <<'PY'
import statistics, sys
ours = [int(v) for v in sys.argv[1].split()]
theirs = [int(v) for v in sys.argv[2].split()]
o, t = statistics.median(ours), statistics.median(theirs)
print("start-up to the first page (%s fonts installed): Tessilo %d ms, minimal Qt window %d ms: ratio %.2f (goal <= 1.5)"
      % (sys.argv[3], o, t, o / max(t, 1)))
sys.exit(0 if o / max(t, 1) <= 1.5 else 1)
PY
