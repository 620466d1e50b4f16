#!/usr/bin/env bash
# Builds the layout document's libFuzzer target with clang and runs it: the
# bytes are read into the real element and resource classes, and the second
# layout XML write of what was read must equal the first.
#   tools/fuzz/document.sh [xml|kvdf] [seconds]     (default: xml, 60)
# The corpus starts from the layout fixture (xml) or its KvDF form (kvdf);
# the dictionary holds the elements' tag, attribute and value names.
# Crashes and slow inputs land in build/fuzz-document/findings-<form>/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${DOCUMENT_FUZZ_BUILD:-"$top/build/fuzz-document"}
form=${1:-xml}
seconds=${2:-60}
case "$form" in xml | kvdf) ;; *) echo "form: xml or kvdf" >&2; exit 2 ;; esac
# Every library is instrumented for coverage, not only the target.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_DOCUMENT_FUZZ=ON >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target quarvel_document_fuzz quarvel_document_fuzz_seeds
corpus="$build/corpus-$form"
findings="$build/findings-$form"
mkdir -p "$corpus" "$findings" "$build/seeds"
"$build/bin/quarvel_document_fuzz_seeds" "$build/seeds" "$top/render/document/elements/testdata/layout_elements.oxa"
cp "$build/seeds/seed-layout_elements.$([ "$form" = xml ] && echo oxa || echo kvdf)" "$corpus/"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
"$build/bin/quarvel_document_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -dict="$top/tools/fuzz/layout_elements.dict" -artifact_prefix="$findings/" \
    -print_final_stats=1 "$corpus"
