#!/usr/bin/env python3
"""Writes the seeds of the parsers' fuzz targets that have no fixtures of
their own: packages (the sample forms zipped by Python's zipfile, taken by the
package target as the archive inside a package), EPS files (plain and behind
the DOS binary header with a TIFF preview), settings files, markup, date and
number patterns and mail texts.

    make_seeds.py REPOSITORY CORPUS_FOLDER [TIFF_PREVIEW]
"""
import io
import os
import struct
import sys
import zipfile
import zlib


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def package_seeds(top, corpus):
    samples = os.path.join(top, "samples")
    for sample in sorted(os.listdir(samples)):
        folder = os.path.join(samples, sample)
        if not os.path.isfile(os.path.join(folder, "form.pxt")):
            continue
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            for root, _, files in os.walk(folder):
                for name in sorted(files):
                    path = os.path.join(root, name)
                    # Large layouts stay out: the seeds stay small.
                    if os.path.getsize(path) > 48 * 1024:
                        continue
                    archive.write(path, os.path.relpath(path, folder))
        # The first byte (odd) tells the target that an archive follows.
        write(corpus, "zip-" + sample, b"\x01" + buffer.getvalue())
    stored = io.BytesIO()
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("form.pxt", '<?xml version="1.0"?><form id="f" version="2.1"/>')
        archive.writestr("Attachments_001/a.txt", "attachment")
    write(corpus, "zip-stored", b"\x01" + stored.getvalue())
    # A package header with a payload of two blocks (its padding invalid).
    write(corpus, "raw-header", b"\x00" + b"\x00\x10PXTP:UP" + b"\x00" * 7 + b"\x00" * 16)


def eps_seeds(corpus, tiff):
    ps = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n%%EndComments\n"
          b"newpath 0 0 moveto 120 80 lineto stroke showpage\n")
    write(corpus, "plain.eps", ps)
    write(corpus, "atend.eps", b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Trailer\n%%BoundingBox: -5 -5.5 1e2 20\n")
    preview = open(tiff, "rb").read() if tiff and os.path.isfile(tiff) else b""
    header = struct.pack("<IIIIIIIH", 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps) if preview else 0,
                         len(preview), 0xFFFF)
    write(corpus, "dos.eps", header + ps + preview)


def text_seeds(corpus):
    write(os.path.join(corpus, "ini"), "settings.ini",
          "; installation\n[SOFTWARE\\Kelvaro\\Common\\5.2.1]\npath=/opt/kelvaro/common/\n"
          "maxImagePixels=1000000\n[SOFTWARE\\Kelvaro\\Server\\5.2.1]\npath=\"/srv/x\"\nbin=hex:00ff10\n")
    write(os.path.join(corpus, "markup"), "runs",
          "$P{a=left;l=1.0;t=;p=15 mm}$F{f=Arial;h=10pt;w=bold}Total:<br>$F{u2=underline;c=red}12,50<lf>EUR")
    write(os.path.join(corpus, "markup"), "plain", "A line\nand another with tabs\there")
    write(os.path.join(corpus, "pattern"), "date", "dd.MM.yyyy\n5.3.2024\n\x03\x02\n,\nEUR\n%\n.")
    write(os.path.join(corpus, "pattern"), "quoted", "'Date:' d. MMMM yy HH:mm\n2024-03-05T14:30:00\n\x04\x00\n.\n\n\n'")
    write(os.path.join(corpus, "pattern"), "number", "yyyy-MM-dd\n-1.234.567,891\n\x03\x02\n,\n$\nUSD\n.")
    write(os.path.join(corpus, "mail"), "values", "Dear ${value:c0}, ${value:c2} ${value:c5}${other} end")
    write(os.path.join(corpus, "help-text"), "table",
          "<b>Help</b><br><table border=1 bgcolor=yellow><tr><td colspan=2>a<t=2>b</td></tr>"
          "<tr><td bgeffect=noise width=40 height=20><table><tr><td>nested</td></tr></table></td><td>"
          "<a href=\"x\">link</a></td></tr></table><hr width=50%><font size=20 color=red>&lt;&amp;</font>")
    write(os.path.join(corpus, "help-text"), "plain", "A line\nand\ttabs <<escaped> <bmp file=\"a.bmp\">")
    write(os.path.join(corpus, "help-text"), "pictures",
          b"<icon file=p.png width=48 height=48 style=s><bmp file=mid.png width=50%><a href=x><bmp file=p.png "
          b"hotstyle=gd></a><ilst file=strip.png cx=16 speed=1><icon file=big.png><bmp file=x.png>\x00"
          b"\x89PNG\r\n\x1a\n")
    write(os.path.join(corpus, "print-job"), "job",
          "CloseApp = true\r\nWaitForAction=TRUE\r\nPageBegin\r\nPageNumber=2\r\nCopies = \"3\"\r\n"
          "Scale=12.5\r\nDuplexMode=vertical\r\nMarginLeft=20\r\nPageEnd\r\nPageBegin\nPageNumber=1\nPageEnd\n")
    write(os.path.join(corpus, "update-answer"), "answer",
          "vendor=Orvane\r\nproduct=Paxtile\r\nbuildDate=2024-01-02\r\nproductIdentifier=x\r\nlabel=3.7.4\r\n"
          "buildNumber=125\r\nrelease=final\r\nsource=files/setup-3.7.4.exe\r\n")
    write(os.path.join(corpus, "engine-cache"), "cache",
          b"TESSJSC1" + struct.pack("<I", 17) + b"fuzz-engine-build" + struct.pack("<QI", 4, zlib.crc32(b"code")) + b"code")
    write(os.path.join(corpus, "mail"), "nested", "${value:c1}${${value:c7}}${value:c3 }${")


def main():
    top, corpus = sys.argv[1], sys.argv[2]
    tiff = sys.argv[3] if len(sys.argv) > 3 else ""
    package_seeds(top, os.path.join(corpus, "package"))
    eps_seeds(os.path.join(corpus, "eps"), tiff)
    text_seeds(corpus)


if __name__ == "__main__":
    main()
