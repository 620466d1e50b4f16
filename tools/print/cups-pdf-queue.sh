#!/bin/sh
# Prints a form package through a local CUPS queue that writes PDF files,
# as a person would with File > Print, and lists the PDF pages it produced.
# Run on demand (needs root for the queue): cups and printer-driver-cups-pdf
# from Debian.
#
#   tools/print/cups-pdf-queue.sh BUILD-DIR [PACKAGE]
#
# The queue "TessiloPDF" uses the cups-pdf back end; its files land in
# ~/PDF of the printing user (Debian's cups-pdf default). The program is
# started under Xvfb; choose "TessiloPDF" in the print dialog and print.
set -eu
build=${1:?usage: cups-pdf-queue.sh BUILD-DIR [PACKAGE]}
package=${2:-$build/samples/vehicle-registration.pxtp}

for tool in lpadmin cupsenable cupsaccept lpstat; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install cups printer-driver-cups-pdf" >&2; exit 1; }
done
if ! lpstat -r >/dev/null 2>&1; then
    service cups start
fi
if ! lpstat -p TessiloPDF >/dev/null 2>&1; then
    lpadmin -p TessiloPDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
fi
cupsenable TessiloPDF
cupsaccept TessiloPDF
lpstat -p TessiloPDF

echo "queue ready; starting the program on $package"
exec xvfb-run -a -s '-screen 0 1280x1024x24' "$build/bin/tessilo" "$package"
