#!/usr/bin/env bash
# Times the zip library against Info-ZIP on about 200 MB of mixed entries:
# extraction against `unzip -p`, creation against `zip -6`. Run on demand:
#   bench/zip/run.sh [BUILD_DIR]     (default build/bench, a Release build
#                                     with the benchmarks)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zip_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/zipbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Mixed entries: text that deflates well, incompressible bytes, many small files.
python3 - "$work/data" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(1)
words = [b"form ", b"field ", b"value ", b"page ", b"segment ", b"layout ", b"data\n", b"12345 "]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += random.choice(words)
    return bytes(out[:n])
os.makedirs(os.path.join(root, "text"))
os.makedirs(os.path.join(root, "binary"))
os.makedirs(os.path.join(root, "small"))
for i in range(20):
    open(os.path.join(root, "text", "doc%02d.xml" % i), "wb").write(text(5_000_000))
for i in range(10):
    open(os.path.join(root, "binary", "blob%02d.bin" % i), "wb").write(os.urandom(8_000_000))
for i in range(2000):
    open(os.path.join(root, "small", "f%04d.txt" % i), "wb").write(text(random.randint(100, 20000)))
PY

# Best of three runs, in milliseconds.
millis() { local s; s=$(date +%s%N); "$@" >/dev/null; echo $(( ($(date +%s%N) - s) / 1000000 )); }
best() { local b=""; for _ in 1 2 3; do t=$(millis "$@"); if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi; done; echo "$b"; }
# Goal: at most 1.1 times Info-ZIP's time, each way.
report() { python3 -c 'import sys; o, t = int(sys.argv[2]), int(sys.argv[3]); print("%s ours %d ms, %s %d ms, ratio %.2f (goal <= 1.1)" % (sys.argv[1], o, sys.argv[4], t, o / t))' "$@"; }

(cd "$work/data" && zip -q -6 -r "$work/ref.zip" .)
echo "data: $(du -sb "$work/data" | cut -f1) bytes, archive: $(stat -c %s "$work/ref.zip") bytes"

# Both must deliver the same bytes before their times mean anything.
if [ "$("$build/bin/zip_bench" extract "$work/ref.zip" | md5sum)" != "$(unzip -p "$work/ref.zip" | md5sum)" ]; then
    echo "extract: output differs from unzip -p" >&2
    exit 1
fi
ours_x=$(best "$build/bin/zip_bench" extract "$work/ref.zip")
theirs_x=$(best unzip -p "$work/ref.zip")
report extract: "$ours_x" "$theirs_x" "unzip -p"

create_ours() { rm -f "$work/ours.zip"; "$build/bin/zip_bench" create "$work/ours.zip" "$work/data"; }
create_theirs() { rm -f "$work/theirs.zip"; (cd "$work/data" && zip -q -6 -r "$work/theirs.zip" .); }
ours_c=$(best create_ours)
theirs_c=$(best create_theirs)
report create: "$ours_c" "$theirs_c" "zip -6"
printf 'size:    ours %d bytes, zip -6 %d bytes\n' "$(stat -c %s "$work/ours.zip")" "$(stat -c %s "$work/theirs.zip")"
unzip -tq "$work/ours.zip"
