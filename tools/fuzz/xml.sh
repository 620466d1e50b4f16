#!/usr/bin/env bash
# Builds the layout XML reader's libFuzzer target with clang and runs it.
#   tools/fuzz/xml.sh [seconds]     (default 60)
# Crashes and slow inputs land in build/fuzz-xml/findings/. Then the same
# time for whole layout documents read through the real element and
# resource classes (quarvel_document_fuzz: the second layout XML write of
# what was read must equal the first), with the names of the layout
# documents and of their elements as the dictionary and the layout fixture
# and the resource fixtures as seeds; its findings land in
# findings-document/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${XML_FUZZ_BUILD:-"$top/build/fuzz-xml"}
seconds=${1:-60}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DQUARVEL_XML_FUZZ=ON >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target quarvel_xml_fuzz quarvel_document_fuzz quarvel_document_fuzz_seeds
mkdir -p "$build/corpus" "$build/findings"
# A few small layout documents to start from.
printf '<s-oxa version="1"><page name="p" width="210,mm"><group><line x="1" y="2"/></group></page></s-oxa>' \
    > "$build/corpus/seed-nested"
printf '<s-oxa><text data="1">caf&#233; &amp; &lt;x&gt; &apos;q&quot;</text><!-- c --></s-oxa>' \
    > "$build/corpus/seed-entities"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
"$build/bin/quarvel_xml_fuzz" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
    -timeout=10 -artifact_prefix="$build/findings/" -print_final_stats=1 "$build/corpus"

mkdir -p "$build/corpus-document" "$build/findings-document" "$build/seeds"
"$build/bin/quarvel_document_fuzz_seeds" "$build/seeds" "$top"/render/document/elements/testdata/layout_elements.oxa \
    "$top"/render/document/resources/testdata/*.oxa
cp "$build"/seeds/*.oxa "$build/corpus-document/" # layout XML seeds only
cat "$top/tools/fuzz/layout.dict" "$top/tools/fuzz/layout_elements.dict" > "$build/layout-all.dict"
"$build/bin/quarvel_document_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -dict="$build/layout-all.dict" -artifact_prefix="$build/findings-document/" \
    -print_final_stats=1 "$build/corpus-document"
