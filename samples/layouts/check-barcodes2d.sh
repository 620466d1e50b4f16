#!/usr/bin/env bash
# Draws the second page of barcodes.oxa (the two-dimensional symbologies and
# the OMR marks) at 300 dpi and checks that ZXingReader reads PDF417,
# DataMatrix and Maxicode from each one's cut-out, dmtxread every DataMatrix
# (bars, rectangular and the raster of a long text), and zbarimg the marks
# printed as Code 39 and Interleaved 2 of 5.
#   check-barcodes2d.sh OXA-RENDER barcodes.oxa
set -euo pipefail
render=$1
document=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/page.png
"$render" "$document" --page 2 --dpi 300 --png "$page" > /dev/null
fail=0

# The marks as bar codes: the elements' texts, the 2 of 5 one with its check
# digit and a leading zero to an even length.
expected_zbar=$(printf '%s\n' 'CODE-39:3D' 'I2/5:015547' | sort)
actual_zbar=$(zbarimg -q --set i25.min-length=4 "$page" 2> /dev/null | sort || true)
if [ "$actual_zbar" != "$expected_zbar" ]; then
    echo "zbarimg read:"; echo "$actual_zbar"; echo "expected:"; echo "$expected_zbar"
    fail=1
fi

# cut-out name x y width height (points): the symbol trimmed, inside a white
# border of 20 pixels.
cut() {
    local name=$1 x=$2 y=$3 w=$4 h=$5
    convert "$page" -crop "$(( w * 300 / 72 ))x$(( h * 300 / 72 ))+$(( x * 300 / 72 ))+$(( y * 300 / 72 ))" +repage \
        -trim +repage -bordercolor white -border 20 "$work/$name.png"
}
zxing() {
    local name=$1 format=$2 expected=$3 pure=${4:-}
    local text
    text=$(ZXingReader -format "$format" $pure "$work/$name.png" 2> /dev/null | sed -n 's/^Text: *"\(.*\)"$/\1/p' | head -1)
    if [ "$text" != "$expected" ]; then
        echo "ZXingReader read '$text' from $name, expected '$expected'"
        fail=1
    fi
}
dmtx() {
    local name=$1 expected=$2
    local text
    text=$(dmtxread -N1 -m 20000 "$work/$name.png" 2> /dev/null || true)
    if [ "$text" != "$expected" ]; then
        echo "dmtxread read '$text' from $name, expected '$expected'"
        fail=1
    fi
}
long='A DataMatrix of more than one hundred and fourteen characters reaches the page as a raster at 300 dpi, one pixel a module.'
cut pdf417 20 20 260 120
zxing pdf417 PDF417 'Quarvel PDF417 sample, 2 columns of text.'
cut datamatrix 20 160 160 120
zxing datamatrix DataMatrix 'Quarvel DataMatrix'
dmtx datamatrix 'Quarvel DataMatrix'
cut rectangular 310 160 160 100
zxing rectangular DataMatrix 'RECT 2024'
dmtx rectangular 'RECT 2024'
cut long 20 320 200 180
zxing long DataMatrix "$long"
dmtx long "$long"
cut maxicode 310 320 200 180
zxing maxicode MaxiCode 'Quarvel Maxicode 123456789' -ispure

# MicroPDF417 (no decoder at hand) and the OMR columns: ink where they stand.
for area in "micro 310 20 260 120" "columns 20 520 280 140"; do
    set -- $area
    cut "$1" "$2" "$3" "$4" "$5"
    if [ "$(convert "$work/$1.png" -format '%[fx:minima.intensity]' info:)" != "0" ]; then
        echo "nothing drawn for $1"
        fail=1
    fi
done
exit $fail
