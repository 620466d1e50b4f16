#!/usr/bin/env bash
# Builds the KvDF reader's libFuzzer target with clang and runs it.
#   tools/fuzz/kvdf.sh [seconds]     (default 60)
# Crashes and slow inputs land in build/fuzz-kvdf/findings/. Then the same
# time for KvDF documents read through the real element and resource
# classes (quarvel_document_fuzz: the second layout XML write of what was
# read must equal the first), seeded with the layout fixture and the
# resource fixtures written as KvDF, with the names of the layout documents
# and of their elements as the dictionary; findings land in
# findings-document/. tools/fuzz/xml.sh does the same for layout XML.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KVDF_FUZZ_BUILD:-"$top/build/fuzz-kvdf"}
seconds=${1:-60}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_KVDF_FUZZ=ON >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target quarvel_kvdf_fuzz quarvel_kvdf_fuzz_seeds quarvel_document_fuzz \
    quarvel_document_fuzz_seeds
mkdir -p "$build/corpus" "$build/findings"
"$build/bin/quarvel_kvdf_fuzz_seeds" "$build/corpus"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
"$build/bin/quarvel_kvdf_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus"

mkdir -p "$build/corpus-document" "$build/findings-document" "$build/seeds"
"$build/bin/quarvel_document_fuzz_seeds" "$build/seeds" "$top"/render/document/elements/testdata/layout_elements.oxa \
    "$top"/render/document/resources/testdata/*.oxa
cp "$build"/seeds/*.kvdf "$build/corpus-document/" # KvDF seeds only
cat "$top/tools/fuzz/layout.dict" "$top/tools/fuzz/layout_elements.dict" > "$build/layout-all.dict"
"$build/bin/quarvel_document_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -dict="$build/layout-all.dict" -artifact_prefix="$build/findings-document/" \
    -print_final_stats=1 "$build/corpus-document"
