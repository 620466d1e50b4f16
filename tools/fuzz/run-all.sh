#!/usr/bin/env bash
# Builds every libFuzzer target of the project once (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, every library instrumented for coverage),
# runs each for the given time on its seeds and dictionary, two at a time,
# and prints a table: target, runs, coverage, findings.
#   tools/fuzz/run-all.sh [seconds per target] [target ...]
#       (default: 600 seconds, every target)
#   FUZZ_BUILD   build folder (default build/fuzz)
#   FUZZ_JOBS    build jobs (default 4); FUZZ_PARALLEL targets at once (2)
# Each target's corpus (seeds and what the fuzzer adds) stays in
# FUZZ_BUILD/corpus/TARGET; crashes, leaks and slow inputs land in
# FUZZ_BUILD/findings/TARGET/ and count as findings; the log of each run is
# FUZZ_BUILD/logs/TARGET.log. The exit status is 1 when anything was found.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${FUZZ_BUILD:-"$top/build/fuzz"}
seconds=${1:-600}
shift || true
here="$top/tools/fuzz"

# target: binary, dictionary ("-" for none), longest input.
declare -A binary dict maxlen
add() { binary[$1]=$2; dict[$1]=$3; maxlen[$1]=$4; }
add package package_fuzz package.dict 65536
add mail mail_fuzz mail.dict 4096
add markup markup_fuzz markup.dict 4096
add pattern pattern_fuzz pattern.dict 1024
add eps eps_fuzz eps.dict 65536
add ini ini_fuzz ini.dict 8192
add png quarvel_raster_fuzz_png png.dict 65536
add jpeg quarvel_raster_fuzz_jpeg jpeg.dict 65536
add tiff quarvel_raster_fuzz_tiff tiff.dict 65536
add bmp quarvel_raster_fuzz_bmp - 65536
add gif quarvel_raster_fuzz_gif - 65536
add dcx quarvel_raster_fuzz_dcx - 65536
add detect quarvel_raster_fuzz_detect - 65536
add layout-xml quarvel_xml_fuzz layout.dict 8192
add layout-document quarvel_document_fuzz layout-all.dict 65536
add kvdf quarvel_kvdf_fuzz - 65536
add metafile quarvel_metafile_fuzz - 16384
add help-text help_text_fuzz help-text.dict 65536
add print-job print_job_fuzz print-job.dict 16384
add engine-cache engine_cache_fuzz - 4096
add update-answer update_answer_fuzz update-answer.dict 2048
all=(package mail markup pattern eps ini png jpeg tiff bmp gif dcx detect layout-xml layout-document kvdf metafile help-text print-job engine-cache update-answer)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
    [ -n "${binary[$t]:-}" ] || { echo "unknown target: $t (known: ${all[*]})" >&2; exit 2; }
done

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DTESS_BUILD_TESTS=ON -DTESS_SANITIZE=ON -DTESS_FUZZ=ON -DQUARVEL_RASTER_FUZZ=ON \
    -DQUARVEL_DOCUMENT_FUZZ=ON -DQUARVEL_XML_FUZZ=ON -DQUARVEL_KVDF_FUZZ=ON -DQUARVEL_METAFILE_FUZZ=ON >/dev/null
# Beside the targets, what their seeds and runs need.
needed=()
for t in "${targets[@]}"; do
    needed+=("${binary[$t]}")
    case $t in
    package) needed+=(document_schemas) ;;
    layout-document) needed+=(quarvel_document_fuzz_seeds) ;;
    kvdf) needed+=(quarvel_kvdf_fuzz_seeds) ;;
    esac
done
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "${needed[@]}"

# Seeds: the formats' fixtures, the sample pictures, the layout fixtures, the sample metafiles and what make_seeds.py writes.
corpus="$build/corpus"
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{png,jpeg,tiff,bmp,gif,dcx,detect,layout-xml,layout-document,kvdf,metafile,documents}
fixtures="$seeds/fixtures"
python3 "$top/render/graphics/testdata/format_fixtures.py" "$fixtures" >/dev/null
cp "$fixtures"/*.png "$seeds/png/"
cp "$fixtures"/*.bmp "$seeds/bmp/"
cp "$fixtures"/*.gif "$seeds/gif/"
cp "$fixtures"/*.pcx "$fixtures"/*.dcx "$seeds/dcx/"
cp "$fixtures"/*.bmp "$fixtures"/*.gif "$fixtures"/*.pcx "$fixtures"/*.dcx "$fixtures"/*.png "$seeds/detect/"
# TIFF in its compressions and tilings (libtiff's tiffcp) and JPEG from the
# sample pictures.
cp "$top/samples/layouts/picture.jpg" "$seeds/jpeg/"
for variant in "none" "lzw" "zip" "packbits" "lzw:2 -t -w 16 -l 16" "jpeg -r 16"; do
    name=$(tr -c 'a-z0-9' '_' <<<"$variant")
    # shellcheck disable=SC2086
    tiffcp -c $variant "$top/samples/layouts/picture.tif" "$seeds/tiff/$name.tif" 2>/dev/null || true
done
cp "$top/samples/layouts/picture.tif" "$top/samples/layouts/picture.jpg" "$seeds/detect/"
python3 "$here/make_seeds.py" "$top" "$seeds" "$top/samples/layouts/picture.tif"
printf '<s-oxa version="1"><page name="p" width="210,mm"><group><line x="1" y="2"/></group></page></s-oxa>' \
    > "$seeds/layout-xml/nested"
printf '<s-oxa><text data="1">caf&#233; &amp; &lt;x&gt; &apos;q&quot;</text><!-- c --></s-oxa>' \
    > "$seeds/layout-xml/entities"
if [ -x "$build/bin/quarvel_document_fuzz_seeds" ]; then
    "$build/bin/quarvel_document_fuzz_seeds" "$seeds/documents" \
        "$top"/render/document/elements/testdata/layout_elements.oxa "$top"/render/document/resources/testdata/*.oxa \
        >/dev/null
    cp "$seeds"/documents/*.oxa "$seeds"/documents/*.kvdf "$seeds/layout-document/"
fi
if [ -x "$build/bin/quarvel_kvdf_fuzz_seeds" ]; then
    "$build/bin/quarvel_kvdf_fuzz_seeds" "$seeds/kvdf" >/dev/null
fi
cp "$top"/samples/layouts/*.emf "$top"/samples/layouts/*.wmf "$seeds/metafile/"
cat "$here/layout.dict" "$here/layout_elements.dict" > "$build/layout-all.dict"

export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1:abort_on_error=0"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$top/testing/lsan.supp:print_suppressions=0"}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}
export QT_QPA_PLATFORM=offscreen

# One run: the fuzzer goes on after a finding (-fork keeps it alive), so
# every finding of the time is kept.
run() {
    local t=$1
    local d=${dict[$t]}
    local dictionary=()
    if [ "$d" != - ]; then
        dictionary=("-dict=$([ -f "$here/dict/$d" ] && echo "$here/dict/$d" || { [ -f "$here/$d" ] && echo "$here/$d"; } || echo "$build/$d")")
    fi
    mkdir -p "$corpus/$t" "$build/findings/$t" "$build/logs"
    [ -d "$seeds/$t" ] && cp -n "$seeds/$t"/* "$corpus/$t/" 2>/dev/null || true
    "$build/bin/${binary[$t]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -max_len="${maxlen[$t]}" -rss_limit_mb=2048 -timeout=10 \
        "${dictionary[@]}" -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
        "$corpus/$t" >"$build/logs/$t.log" 2>&1 || true
    echo "done $t"
}
export -f run
parallel=${FUZZ_PARALLEL:-2}
running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
    run "$t" &
    running=$((running + 1))
done
wait

# The table: runs and coverage from each fuzzer's last status line.
status=0
printf '%-16s %12s %10s %10s %9s\n' target runs coverage features findings
for t in "${targets[@]}"; do
    log="$build/logs/$t.log"
    line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
    runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$line")
    cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$line")
    ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$line")
    found=$(find "$build/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
    [ "$found" -eq 0 ] || status=1
    printf '%-16s %12s %10s %10s %9s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found"
done
exit $status
