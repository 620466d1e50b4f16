#!/usr/bin/env bash
# Times Quarvel's drawing on a busy page (hundreds of shapes, labels in
# several faces, a long paragraph), at 150 and 300 dpi:
#  (a) OXA_Draw into a QImage against the same device primitives, captured
#      once into a QPicture and played back with plain QPainter (goal: at
#      most 1.3 times as long);
#  (b) oxa-render --png against pdftoppm -png and against Ghostscript's
#      png16m device on the same page printed by our PDF back end
#      (oxa-render --pdf) (goal: at most 1.0 times each).
# It prints the six ratios beside their goals. QPicture keeps text as text
# items that are shaped again on every play-back, which costs far more
# than drawing the glyph runs themselves, so (a) is also timed on the page
# without its labels, where both sides draw the same paths. Run on demand:
#   bench/render/run.sh [BUILD_DIR]     (default build/bench, a Release
#                                        build without the sanitizers)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target oxa-render render_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/renderbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# The busy page: an A4 page of 400 shapes and 120 labels in six faces, and
# a justified paragraph of 40 lines.
python3 - "$work/busy.oxa" <<'PY'
import random, sys
random.seed(7)
out = []
w = out.append
w('<?xml version="1.0" encoding="UTF-8"?>')
w('<s-oxa version="1.06.002">')
w('<fonttable>')
faces = [("Arial", ""), ("Arial", "bold"), ("Times New Roman", ""), ("Times New Roman", "italic"),
         ("Courier New", ""), ("Liberation Sans Narrow", "")]
for i, (name, style) in enumerate(faces, 1):
    w('<font id="%d" name="%s" size="%d"%s/>' % (i, name, 8 + 2 * i, ' style="%s"' % style if style else ""))
w('<font id="7" name="Times New Roman" size="10"/>')
w('</fonttable>')
w('<colortable>')
w('<color id="1" type="gray" values="1"/><color id="2" type="gray" values="0"/>')
for i in range(3, 12):
    w('<color id="%d" type="rgb" values="%.2f,%.2f,%.2f"/>' % (i, random.random(), random.random(), random.random()))
w('<color id="12" type="transparent"/>')
w('</colortable>')
w('<page size="595,842">')
words = "form field value page layout label paragraph quarvel driver formatter typeface glyph advance line".split()
for i in range(400):
    x, y = random.uniform(10, 540), random.uniform(10, 500)
    kind = i % 6
    color = random.randint(3, 11)
    if kind == 0:
        w('<box position="%.1f,%.1f" size="%.1f,%.1f" borders="1,1,1,1" fillcolorid="%d"/>'
          % (x, y, random.uniform(5, 50), random.uniform(5, 30), color))
    elif kind == 1:
        w('<box position="%.1f,%.1f" size="%.1f,%.1f" borders="2,1,2,1" corners="4,4,4,4" fillcolorid="%d" adjustment="0,0,0,0"/>'
          % (x, y, random.uniform(10, 50), random.uniform(10, 30), color))
    elif kind == 2:
        w('<line position="%.1f,%.1f" size="%.1f,%.1f" linewidth="1" dashtype="dashfirst" dashvalues="3,2"/>'
          % (x, y, random.uniform(-40, 40), random.uniform(-40, 40)))
    elif kind == 3:
        w('<line position="%.1f,%.1f" size="%.1f,0" linewidth="1.5" rightarrow="30,1.5"/>' % (x, y, random.uniform(20, 60)))
    elif kind == 4:
        w('<oval position="%.1f,%.1f" size="%.1f,%.1f" border="1" fillcolorid="%d"/>'
          % (x, y, random.uniform(5, 40), random.uniform(5, 30), color))
    else:
        pts = ",".join("%.1f" % random.uniform(0, 40) for _ in range(10))
        w('<polygon position="%.1f,%.1f" points="%s" closed="yes" linewidth="1" fillcolorid="%d"/>' % (x, y, pts, color))
for i in range(120):
    x, y = random.uniform(10, 450), random.uniform(10, 520)
    text = " ".join(random.choice(words) for _ in range(random.randint(2, 6)))
    w('<label position="%.1f,%.1f" size="140,20" fontid="%d">%s<font id="%d"/> %s</label>'
      % (x, y, random.randint(1, 6), text, random.randint(1, 6), random.choice(words)))
lines = []
for _ in range(40):
    lines.append(" ".join(random.choice(words) for _ in range(14)))
w('<label position="20,540" size="555,290" fontid="7"><paragraph textalignment="justified"/>%s</label>'
  % "<linebreak/>".join(lines))
w('</page>')
w('</s-oxa>')
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY

"$build/bin/oxa-render" "$work/busy.oxa" --pdf "$work/busy.pdf" >/dev/null
grep -v '<label' "$work/busy.oxa" >"$work/shapes.oxa"

# Best of five runs, in milliseconds.
millis() { local s; s=$(date +%s%N); "$@" >/dev/null; echo $(( ($(date +%s%N) - s) / 1000000 )); }
best() { local b=""; for _ in 1 2 3 4 5; do t=$(millis "$@"); if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi; done; echo "$b"; }

for dpi in 150 300; do
    read -r _ draw _ replay _ ratio < <("$build/bin/render_bench" "$work/busy.oxa" --dpi "$dpi" --runs 5)
    printf '%d dpi: OXA_Draw %s ms, QPainter playing the same primitives %s ms: ratio %s (goal <= 1.3)\n' \
        "$dpi" "$draw" "$replay" "$ratio"
    read -r _ draw _ replay _ ratio < <("$build/bin/render_bench" "$work/shapes.oxa" --dpi "$dpi" --runs 5)
    printf '%d dpi, shapes only: OXA_Draw %s ms, QPainter %s ms: ratio %s\n' "$dpi" "$draw" "$replay" "$ratio"
    ours=$(best "$build/bin/oxa-render" "$work/busy.oxa" --dpi "$dpi" --png "$work/ours.png")
    theirs=$(best pdftoppm -png -r "$dpi" "$work/busy.pdf" "$work/theirs")
    gs=$(best gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r"$dpi" -o "$work/gs.png" "$work/busy.pdf")
    python3 -c 'import sys; d, o, t, g = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]); print("%s dpi: oxa-render --png %d ms, pdftoppm -png %d ms: ratio %.2f (goal <= 1.0)" % (d, o, t, o / max(t, 1))); print("%s dpi: oxa-render --png %d ms, Ghostscript png16m %d ms: ratio %.2f (goal <= 1.0)" % (d, o, g, o / max(g, 1)))' \
        "$dpi" "$ours" "$theirs" "$gs"
done
