#!/usr/bin/env bash
# Builds the metafile player's libFuzzer target with clang and runs it for a
# while on EMF and WMF seeds (the images sample's metafiles).
#   tools/fuzz/metafile.sh [seconds]     (default 180)
# Crashes and slow inputs land in build/fuzz-metafile/findings/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${METAFILE_FUZZ_BUILD:-"$top/build/fuzz-metafile"}
seconds=${1:-180}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_METAFILE_FUZZ=ON >/dev/null
cmake --build "$build" -j 3 --target quarvel_metafile_fuzz
mkdir -p "$build/corpus" "$build/findings"
cp "$top"/samples/layouts/*.emf "$top"/samples/layouts/*.wmf "$build/corpus/"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
"$build/bin/quarvel_metafile_fuzz" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus"
