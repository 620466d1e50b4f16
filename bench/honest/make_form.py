#!/usr/bin/env python3
"""Writes the folder of a long but ordinary form, for `pxtp pack`: a return
of many pages, each with seven amounts, a note, a check box and a
calculated total, a help text of about 180 characters on every field, a
body layout of its own (rules, comb boxes and captions) under a head layout
that every page shares, photos in image fields and a script library.

    make_form.py OUT_FOLDER [--pages N] [--layout-factor F] [--photos N]
                 [--library-kib N] [--records N] [--edited N] [--values N]

Defaults: 300 pages, 300 layout elements a page (times F), 22 photos of
1600 x 1200 (JPEG when ImageMagick's convert is at hand, else PNG), a
library of 200 KiB and one data record. With --records N the data document
holds N records (a register) instead, each with ten values; the first
--edited of them are records a clerk committed a value in, saved with every
calculated value of the form (--values, default 350, values each). Every budget of the program is meant
to let this form through whole: its pages in any order, with every layout
and help text, printed and saved as page images."""

import argparse
import os
import shutil
import subprocess
import struct
import tempfile
import zlib

HELP = ("Enter the amount in euros and cents as shown on the statement of the year; leave the field empty "
        "when nothing applies. The total below adds up every amount of this page for you.")
assert len(HELP) >= 170


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def photo_rows(width, height, seed):
    """The RGB rows of a smooth, photo-like picture."""
    for y in range(height):
        row = bytearray(width * 3)
        g = (y * 255 // height + seed * 37) & 0xFF
        for x in range(0, width, 8):
            r = (x * 255 // width + seed * 11) & 0xFF
            b = ((x + y) * 97 // (width + height) + seed * 53) & 0xFF
            row[x * 3:x * 3 + 24] = bytes((r, g, b)) * 8
        yield bytes(row[:width * 3])


def png(width, height, seed):
    packer = zlib.compressobj(6)
    data = b"".join(packer.compress(b"\0" + row) for row in photo_rows(width, height, seed)) + packer.flush()

    def block(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload
                + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + block(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + block(b"IDAT", data) + block(b"IEND", b""))


def photo(folder, index, width=1600, height=1200):
    """Writes one photo; returns its member name."""
    convert = shutil.which("convert")
    if convert:
        with tempfile.TemporaryDirectory() as temp:
            ppm = os.path.join(temp, "p.ppm")
            with open(ppm, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (width, height))
                for row in photo_rows(width, height, index):
                    f.write(row)
            name = "photo%02d.jpg" % index
            result = subprocess.run([convert, ppm, "-quality", "85", os.path.join(folder, name)],
                                    capture_output=True)
            if result.returncode == 0:
                return name
    name = "photo%02d.png" % index
    with open(os.path.join(folder, name), "wb") as f:
        f.write(png(width, height, index))
    return name


def body_layout(page, factor):
    """A body layout of 300 x factor elements: rules, comb boxes (a box a
    cell) and captions."""
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n',
             '<s-oxa version="1.06.002" creator="honest form" description="Page %d, body">\n' % page,
             '  <fonttable>\n    <font id="1" name="Arial" size="6.5"/>\n  </fonttable>\n',
             '  <page id="p%dbody" size="210,250,mm">\n' % page]
    for n in range(100 * factor):
        y = 5 + (n % 100) * 2.4
        parts.append('    <line position="10,%.1f,mm" size="190,0,mm" linewidth="0.1,mm"/>\n' % y)
    for n in range(100 * factor):
        row, cell = divmod(n % 100, 10)
        parts.append('    <box position="%.1f,%.1f,mm" size="4,5,mm" linewidth="0.1,mm"/>\n'
                     % (120 + cell * 4, 10 + row * 24))
    for n in range(100 * factor):
        parts.append('    <label position="12,%.1f,mm" size="100,3,mm" fontid="1">Line %d.%d of the return</label>\n'
                     % (5.3 + (n % 100) * 2.4, page, n + 1))
    parts.append("  </page>\n</s-oxa>\n")
    return "".join(parts)


HEAD_LAYOUT = """<?xml version="1.0" encoding="UTF-8"?>
<s-oxa version="1.06.002" creator="honest form" description="Head of every page">
  <fonttable>
    <font id="1" name="Arial" size="14"/>
  </fonttable>
  <page id="head" size="210,40,mm">
    <box position="10,5,mm" size="190,30,mm" linewidth="0.3,mm"/>
    <label position="15,12,mm" size="180,10,mm" fontid="1">Annual return</label>
  </page>
</s-oxa>
"""


def library(kib):
    """Script functions up to about `kib` KiB."""
    parts = []
    size = 0
    n = 0
    while size < kib * 1024:
        text = ("function rule%d(value) {\n  var amount = Number(value) || 0;\n"
                "  if (amount < 0) { return 'An amount is never negative.'; }\n"
                "  return amount > %d ? 'Please check this amount.' : '';\n}\n" % (n, 100000 + n))
        parts.append(text)
        size += len(text)
        n += 1
    return "".join(parts)


def control(kind, cid, x, y, width, height, z, binding=None, extra=""):
    text = '      <control xsi:type="%s" id="%s"%s>\n' % (kind, cid, extra)
    text += '        <help tooltip="%s"/>\n' % escape(HELP)
    text += '        <location x="%d" y="%d" width="%d" height="%d" z-order="%d"/>\n' % (x, y, width, height, z)
    if binding:
        text += '        <binding dataset="r" element="%s"/>\n' % binding
    return text + "      </control>\n"


def form(pages, photos, library_kib):
    elements = []
    page_parts = []
    per_page_photo = {}
    for i, name in enumerate(photos):
        per_page_photo.setdefault(1 + i * pages // max(1, len(photos)), []).append(name)
    for p in range(1, pages + 1):
        controls = []
        for a in range(1, 8):
            element = "p%d_a%d" % (p, a)
            elements.append('      <element id="%s" xsi:type="number-element">\n'
                            '        <precision>12</precision>\n        <scale>2</scale>\n      </element>\n' % element)
            controls.append(control("text-control", element, 150, 10 + (a - 1) * 24, 40, 6, a, element))
        elements.append('      <element id="p%d_note" xsi:type="string-element">\n'
                        '        <max-length>200</max-length>\n      </element>\n' % p)
        controls.append(control("text-control", "p%d_note" % p, 15, 180, 130, 6, 8, "p%d_note" % p))
        elements.append('      <element id="p%d_check" xsi:type="boolean-element">\n'
                        '        <default>false</default>\n      </element>\n' % p)
        controls.append(control("checkbox-control", "p%d_check" % p, 15, 195, 6, 6, 9, "p%d_check" % p,
                                ' title="Confirmed"'))
        total = " + ".join("$p%d_a%d" % (p, a) for a in range(1, 8))
        elements.append('      <element id="p%d_total" xsi:type="number-element">\n'
                        '        <precision>14</precision>\n        <scale>2</scale>\n'
                        '        <calculation>\n          <expression>=%s</expression>\n'
                        '        </calculation>\n      </element>\n' % (p, total))
        controls.append(control("text-control", "p%d_total" % p, 150, 180, 40, 6, 10, "p%d_total" % p))
        page_photos = per_page_photo.get(p, [])
        for k, name in enumerate(page_photos):
            if len(page_photos) <= 3:
                x, y, w, h = 15 + k * 65, 205, 60, 40
            else:
                # A claim form's photos: fields of 36 x 25 mm, five a row.
                x, y, w, h = 15 + (k % 5) * 37, 205 + (k // 5) * 27, 36, 25
            controls.append(control("image-control", "p%d_photo%d" % (p, k), x, y, w, h, 20 + k,
                                    None, ' href="%s"' % name))
        page_parts.append(
            '  <page id="p%d" title="Page %d" type="fixed" width="210" height="297" default-unit="mm">\n'
            '    <segment id="p%dhead" height="40" type="header">\n'
            '      <overlay>layouts/head.oxa</overlay>\n    </segment>\n'
            '    <segment id="p%dbody" height="250" type="body">\n'
            '      <overlay>layouts/p%03d_body.oxa</overlay>\n%s    </segment>\n  </page>\n'
            % (p, p, p, p, p, "".join(controls)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<form xmlns="http://schemas.orvane.example/pxt/form-2.1.xsd"\n'
            '      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n      id="honest-return">\n'
            '  <info>\n    <title>Annual Return</title>\n    <author>Orvane</author>\n'
            '    <version>1.0.0</version>\n    <description>A long but ordinary return.</description>\n'
            # A return is printed on paper: the print event offers Print.
            '    <kelv-event>returnPrinted</kelv-event>\n'
            '  </info>\n'
            '  <script id="library"><body>%s</body></script>\n'
            '  <model>\n    <dataset id="r" xsi:type="memory-dataset" usage="primary" description="The return">\n'
            '      <key>p1_note</key>\n%s    </dataset>\n  </model>\n%s</form>\n'
            % (escape(library(library_kib)), "".join(elements), "".join(page_parts)))


def package_description(creator, package_id):
    """The package description of a form package that may be saved, loaded
    and printed."""
    return """<?xml version="1.0" encoding="UTF-8"?>
<form-package xmlns="http://schemas.orvane.example/pxt/form-package-1.0.xsd">
  <header>
    <package-specification>1.0</package-specification>
    <package-creator>%s</package-creator>
    <package-source>bench</package-source>
    <package-id>%s</package-id>
    <form>%s</form>
  </header>
  <permission>formPackage:save</permission>
  <permission>formPackage:saveXML</permission>
  <permission>formPackage:loadXML</permission>
  <permission>formPackage:print</permission>
  <permission>formPackage:printLocal</permission>
</form-package>
""" % (creator, package_id, package_id)


def data_document(form_id, rows):
    """The data document of a form from its records' XML."""
    return ('<?xml version="1.0" encoding="UTF-8" ?>\n'
            '<xml-data xmlns="http://schemas.orvane.example/pxt/xml-data-1.0.xsd">\n'
            '\t<form>%s</form>\n%s</xml-data>\n' % (form_id, "".join(rows)))


PACKAGE = package_description("honest form", "honest-return")


def data(records, edited=0, values=350):
    rows = []
    for n in range(records):
        if n < edited:
            # Every element of the first pages, in the form's order.
            names = ["p%d_%s" % (p, e) for p in range(1, values // 10 + 2)
                     for e in ["a%d" % a for a in range(1, 8)] + ["note", "check", "total"]][:values]
            rows.append('\t<instance>\n\t\t<datarow>\n\t\t\t<key>record %d</key>\n%s\t\t</datarow>\n\t</instance>\n'
                        % (n, "".join('\t\t\t<element id="%s">%s</element>\n'
                                      % (name, "true" if name.endswith("check") else "record %d" % n
                                         if name.endswith("note") else "%d.%02d" % (n, i % 100))
                                      for i, name in enumerate(names))))
            continue
        values_text = "".join('\t\t\t<element id="p1_a%d">%d.%02d</element>\n' % (a, n, a) for a in range(1, 8))
        rows.append('\t<instance>\n\t\t<datarow>\n\t\t\t<key>record %d</key>\n'
                    '\t\t\t<element id="p1_note">record %d</element>\n%s'
                    '\t\t\t<element id="p1_check">true</element>\n'
                    '\t\t\t<element id="p1_total">0</element>\n\t\t</datarow>\n\t</instance>\n'
                    % (n, n, values_text))
    return data_document("honest-return", rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=300)
    parser.add_argument("--layout-factor", type=int, default=1)
    parser.add_argument("--photos", type=int, default=22)
    parser.add_argument("--library-kib", type=int, default=200)
    parser.add_argument("--records", type=int, default=1)
    parser.add_argument("--edited", type=int, default=0)
    parser.add_argument("--values", type=int, default=350)
    args = parser.parse_args()
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(os.path.join(args.out, "layouts"))
    photos = [photo(args.out, i) for i in range(args.photos)]
    with open(os.path.join(args.out, "form.pxt"), "w", encoding="utf-8") as f:
        f.write(form(args.pages, photos, args.library_kib))
    with open(os.path.join(args.out, "form-package.xml"), "w", encoding="utf-8") as f:
        f.write(PACKAGE)
    with open(os.path.join(args.out, "defaultData.xml"), "w", encoding="utf-8") as f:
        f.write(data(args.records, args.edited, args.values))
    with open(os.path.join(args.out, "layouts", "head.oxa"), "w", encoding="utf-8") as f:
        f.write(HEAD_LAYOUT)
    for p in range(1, args.pages + 1):
        with open(os.path.join(args.out, "layouts", "p%03d_body.oxa" % p), "w", encoding="utf-8") as f:
            f.write(body_layout(p, args.layout_factor))


if __name__ == "__main__":
    main()
