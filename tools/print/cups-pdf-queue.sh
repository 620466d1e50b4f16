#!/bin/sh
# Prints a form package through a local CUPS queue that writes PDF files,
# as a person would with File > Print, and lists the PDF pages it produced.
# Run on demand (needs root for the queue): cups and printer-driver-cups-pdf
# from Debian, with xvfb-run, openbox, xdotool and pdfinfo, which the
# program's own dependencies install.
#
#   tools/print/cups-pdf-queue.sh BUILD-DIR [PACKAGE]
#
# The queue "TessiloPDF" uses the cups-pdf back end; its files land in
# ~/PDF of the printing user (Debian's cups-pdf default). The program runs
# on a display of its own (Xvfb, with a window manager), with a home and
# settings of its own, so that nothing of yours is read or changed; the
# queue is its default printer (PRINTER). The script presses Ctrl+P and
# Enter in the print dialog, waits for the new PDF file, ends the program
# and lists the file and its pages. Exit status 1 when no PDF came.
# SHOT=FILE.png keeps a screenshot of the print dialog before it prints.
#
# To print by hand on your own desktop instead, once the queue is there:
#   PRINTER=TessiloPDF BUILD-DIR/bin/tessilo PACKAGE
set -eu
build=${1:?usage: cups-pdf-queue.sh BUILD-DIR [PACKAGE]}
package=${2:-$build/samples/vehicle-registration.pxtp}
[ -f "$package" ] || { echo "no package $package" >&2; exit 1; }
[ -x "$build/bin/tessilo" ] || { echo "no program $build/bin/tessilo: build it first" >&2; exit 1; }

for tool in lpadmin cupsenable cupsaccept lpstat xvfb-run xdotool openbox pdfinfo; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool: apt-get install cups printer-driver-cups-pdf xvfb xdotool openbox poppler-utils" >&2
        exit 1
    }
done
# "lpstat -r" answers 0 whether the scheduler runs or not: its words tell.
if ! lpstat -r 2>/dev/null | grep -q "is running"; then
    service cups start
fi
if ! lpstat -p TessiloPDF >/dev/null 2>&1; then
    lpadmin -p TessiloPDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
fi
cupsenable TessiloPDF
cupsaccept TessiloPDF
lpstat -p TessiloPDF

# Where cups-pdf writes: ~/PDF of the user who prints (its home by the
# password database, whatever HOME the program is given below).
user_home=$(getent passwd "$(id -un)" | cut -d: -f6)
pdf_dir=$user_home/PDF
mkdir -p "$pdf_dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/config" "$work/runtime"
marker=$work/started
touch "$marker"

echo "printing $package through TessiloPDF"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime PRINTER=TessiloPDF \
    PDF_DIR=$pdf_dir MARKER=$marker PROGRAM=$build/bin/tessilo PACKAGE=$package SHOT=${SHOT:-} \
    xvfb-run -a -s '-screen 0 1280x1024x24' sh -c '
    unset DBUS_SESSION_BUS_ADDRESS
    openbox >/dev/null 2>&1 &
    "$PROGRAM" "$PACKAGE" &
    program=$!
    # The form is shown once the window carries the package name.
    window=""
    for _ in $(seq 60); do
        window=$(xdotool search --onlyvisible --name "$(basename "$PACKAGE")" 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 1
    done
    if [ -z "$window" ]; then
        echo "the program did not show the package" >&2
        kill "$program" 2>/dev/null
        exit 1
    fi
    sleep 2
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers ctrl+p
    # The print dialog opens with the default printer chosen: print.
    sleep 3
    [ -n "${SHOT:-}" ] && import -window root "$SHOT"
    xdotool key --clearmodifiers Return
    for _ in $(seq 120); do
        [ -n "$(find "$PDF_DIR" -maxdepth 1 -name "*.pdf" -newer "$MARKER" 2>/dev/null)" ] && break
        sleep 1
    done
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null || true
'

find "$pdf_dir" -maxdepth 1 -name '*.pdf' -newer "$marker" | sort >"$work/produced"
while IFS= read -r pdf; do
    pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
    echo "$pdf: $pages page(s)"
    pdfinfo -f 1 -l "$pages" "$pdf" | grep '^Page .* size:' || true
done <"$work/produced"
if [ ! -s "$work/produced" ]; then
    echo "no PDF came to $pdf_dir (lpstat -W completed -o TessiloPDF lists the jobs)" >&2
    exit 1
fi
