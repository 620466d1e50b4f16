#!/usr/bin/env bash
# Builds the KvDF reader's libFuzzer target with clang and runs it.
#   tools/fuzz/kvdf.sh [seconds]     (default 60)
# Crashes and slow inputs land in build/fuzz-kvdf/findings/. Then the same
# time for KvDF documents read through the real element and resource
# classes (quarvel_document_fuzz), seeded with the resource fixtures written
# as KvDF and with the layout dictionary; findings land in
# findings-document/. tools/fuzz/xml.sh does the same for layout XML.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KVDF_FUZZ_BUILD:-"$top/build/fuzz-kvdf"}
seconds=${1:-60}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_KVDF_FUZZ=ON >/dev/null
cmake --build "$build" -j 4 --target quarvel_kvdf_fuzz quarvel_kvdf_fuzz_seeds quarvel_document_fuzz
mkdir -p "$build/corpus" "$build/findings"
"$build/bin/quarvel_kvdf_fuzz_seeds" "$build/corpus"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
"$build/bin/quarvel_kvdf_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus"

mkdir -p "$build/corpus-document" "$build/findings-document"
"$build/bin/quarvel_document_fuzz" --seeds "$build/corpus-document" "$top"/render/document/resources/testdata/*.oxa
rm -f "$build"/corpus-document/*.oxa # KvDF seeds only
"$build/bin/quarvel_document_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -dict="$top/tools/fuzz/layout.dict" -artifact_prefix="$build/findings-document/" \
    -print_final_stats=1 "$build/corpus-document"
