#!/usr/bin/env bash
# Draws barcodes.oxa at 300 dpi and checks that zbarimg reads every symbol
# it knows from the whole page, that ZXingReader reads each of them from its
# own cut-out (it reads one symbol a picture), and that the element of an
# unknown type shows its error box.
#   check-barcodes.sh OXA-RENDER barcodes.oxa
set -euo pipefail
render=$1
document=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/page.png
"$render" "$document" --dpi 300 --png "$page" > /dev/null
fail=0

# zbarimg reports UPC-A and UPC-E as their EAN-13 forms.
expected_zbar=$(printf '%s\n' \
    'Codabar:A40156+B' 'CODE-128:0112345678901231' 'CODE-128:Quarvel 128' 'CODE-39:A+B/M1' 'CODE-39:CODE39W' \
    'EAN-13:0036000291452' 'EAN-13:0042100005264' 'EAN-13:4006381333931' 'EAN-8:96385074' 'I2/5:12345670' | sort)
actual_zbar=$(zbarimg -q --set i25.min-length=4 "$page" 2> /dev/null | sort || true)
if [ "$actual_zbar" != "$expected_zbar" ]; then
    echo "zbarimg read:"; echo "$actual_zbar"; echo "expected:"; echo "$expected_zbar"
    fail=1
fi

# One element a cut-out: column, row, expected text ("-" for none).
# Elements stand at x = 36 + 290 column, y = 36 + 88 row points.
check_zxing() {
    local column=$1 row=$2 expected=$3
    local x=$(( (36 + 290 * column - 24) * 300 / 72 ))
    local y=$(( (36 + 88 * row - 12) * 300 / 72 ))
    local cut=$work/cut_${column}_${row}.png
    convert "$page" -crop "$(( 280 * 300 / 72 ))x$(( 76 * 300 / 72 ))+${x}+${y}" +repage "$cut"
    local text
    text=$(ZXingReader "$cut" 2> /dev/null | sed -n 's/^Text: *"\(.*\)"$/\1/p' | head -1)
    if [ "${text:--}" != "$expected" ]; then
        echo "ZXingReader read '${text}' at column $column row $row, expected '$expected'"
        fail=1
    fi
}
check_zxing 0 0 4006381333931   # EAN-13
check_zxing 1 0 96385074        # EAN-8
check_zxing 0 1 036000291452    # UPC-A
check_zxing 1 1 04252614        # UPC-E
check_zxing 0 2 CODE39W         # Code 39 with its check character
check_zxing 1 2 'A+B/M1'        # Extended Code 39 (the tool has no full-ASCII mode)
check_zxing 0 3 'Quarvel 128'   # Code 128
check_zxing 1 3 0112345678901231 # EAN 128
check_zxing 0 4 12345670        # Interleaved 2 of 5 with its check digit
check_zxing 1 5 '40156+'        # Codabar without start and stop, with its check character

# The unknown type: a frame of 240 x 34 points at (36, 564 + 88) with the
# type name inside: black pixels on the frame's left edge, none beside it.
frame=$work/frame.png
convert "$page" -crop "4x$(( 30 * 300 / 72 ))+$(( 36 * 300 / 72 - 1 ))+$(( (36 + 88 * 8 + 2) * 300 / 72 ))" +repage "$frame"
edge=$(convert "$frame" -format '%[fx:minima.intensity]' info:)
if [ "$edge" != "0" ]; then
    echo "no error box for the unknown type"
    fail=1
fi
exit $fail
