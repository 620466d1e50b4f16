#!/usr/bin/env python3
"""Writes the folder of a club's books for a year, for `pxtp pack`: 160 pages
in 16 sections, each page with five amounts, a page total and a running
balance (chained across every page), a section total at the end of each
section and a grand total (338 calculations in all), a receipt number that
must match a pattern, a date and an account chosen from a list of 400
entries, a help text on every field, photos in image fields, a head layout
on every page with a picture and a barcode, and the page's layouts in four
language variants. With --records N the data document holds N member
records (a register) instead of one, the first --edited of them with their
calculated values, as the program saves a record a clerk changed.

    make_books.py OUT_FOLDER [--pages N] [--sections N] [--records N]
                  [--edited N] [--photos N] [--photo-size WxH] [--accounts N]

Defaults: 160 pages, 16 sections, one record, 12 photos of 3000 x 4000,
400 accounts. A quicker variant: --photos 2 --photo-size 300x400."""

import argparse
import base64
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_form import control, data_document, escape, package_description, photo, png  # noqa: E402

LANGUAGES = ("", "_de", "_fr", "_nl")
CAPTIONS = {"": "Receipts and payments", "_de": "Einnahmen und Ausgaben", "_fr": "Recettes et dépenses",
            "_nl": "Ontvangsten en uitgaven"}


def body_layout(page, variant):
    """A body layout: rules under the fields and a caption a line, in one
    of four languages."""
    caption = CAPTIONS[variant]
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n',
             '<s-oxa version="1.06.002" creator="club books" description="Page %d, body">\n' % page,
             '  <fonttable>\n    <font id="1" name="Arial" size="7"/>\n  </fonttable>\n',
             '  <page id="p%dbody" size="210,250,mm">\n' % page]
    for n in range(40):
        y = 8 + n * 6
        parts.append('    <line position="10,%d,mm" size="190,0,mm" linewidth="0.1,mm"/>\n' % y)
        parts.append('    <label position="12,%.1f,mm" size="120,4,mm" fontid="1">%s %d.%d</label>\n'
                     % (y - 4.5, escape(caption), page, n + 1))
    parts.append("  </page>\n</s-oxa>\n")
    return "".join(parts)


# The club's picture, embedded in every head layout.
CLUB_PICTURE = base64.b64encode(png(96, 96, 99)).decode("ascii")
HEADINGS = {"": "Club books, page %d", "_de": "Vereinsbuch, Seite %d", "_fr": "Livre du club, page %d",
            "_nl": "Verenigingsboek, pagina %d"}


def head_layout(page, variant):
    """The head of a page: a frame, a title, the club's picture and a
    barcode of the page number. (A page's layouts come in the same language
    variants: the program takes the one of the form's language for each.)"""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<s-oxa version="1.06.002" creator="club books" description="Head of page %d">\n'
            '  <fonttable>\n    <font id="1" name="Arial" size="14"/>\n  </fonttable>\n'
            '  <imagetable>\n    <imagedata id="1" type="embedded" source="club.png">%s</imagedata>\n'
            '  </imagetable>\n'
            '  <page id="p%dhead" size="595,113">\n'
            '    <box position="28,10" size="539,90" linewidth="1"/>\n'
            '    <image position="36,18" size="72,72" id="1"/>\n'
            '    <label position="120,40" size="250,30" fontid="1">%s</label>\n'
            '    <barcode position="400,30" size="150,50" type="EAN-13">\n'
            '<property name="modulesize" type="float">0.254</property>\n'
            '<property name="printtext" type="bool">true</property>\n%s\n</barcode>\n'
            '  </page>\n</s-oxa>\n' % (page, CLUB_PICTURE, page, escape(HEADINGS[variant] % page), ean13(page)))


def ean13(number):
    """The twelve digits of an EAN-13 (the encoder adds the check digit)."""
    return "400000%06d" % number


def number_element(element, calculation=None, precision=12):
    text = ('      <element id="%s" xsi:type="number-element">\n'
            '        <precision>%d</precision>\n        <scale>2</scale>\n' % (element, precision))
    if calculation:
        text += ('        <calculation>\n          <expression>=%s</expression>\n'
                 '        </calculation>\n' % calculation)
    return text + "      </element>\n"


def account_select(accounts):
    items = "".join('            <item id="%04d">Account %04d</item>\n' % (4000 + n, 4000 + n)
                    for n in range(accounts))
    return ('        <select xsi:type="simple-select" enabled="true" mode="validation">\n'
            '          <list>\n%s          </list>\n        </select>\n' % items)


def with_child(text, child):
    """A control's text with one more child before its end."""
    end = "      </control>\n"
    return text[:-len(end)] + child + end


def form(pages, sections, photos, accounts):
    elements = []
    page_parts = []
    per_page = max(1, pages // sections)
    per_page_photo = {}
    for i, name in enumerate(photos):
        per_page_photo.setdefault(1 + i * pages // max(1, len(photos)), []).append(name)
    for p in range(1, pages + 1):
        controls = []
        for a in range(1, 6):
            element = "p%d_a%d" % (p, a)
            elements.append(number_element(element))
            controls.append(control("text-control", element, 150, 10 + (a - 1) * 16, 40, 6, a, element))
        elements.append(number_element("p%d_total" % p, " + ".join("$p%d_a%d" % (p, a) for a in range(1, 6)), 14))
        controls.append(control("text-control", "p%d_total" % p, 150, 95, 40, 6, 6, "p%d_total" % p))
        balance = "$p%d_total" % p if p == 1 else "$p%d_balance + $p%d_total" % (p - 1, p)
        elements.append(number_element("p%d_balance" % p, balance, 14))
        controls.append(control("text-control", "p%d_balance" % p, 150, 105, 40, 6, 7, "p%d_balance" % p))
        elements.append('      <element id="p%d_receipt" xsi:type="string-element">\n'
                        '        <max-length>12</max-length>\n      </element>\n' % p)
        controls.append(with_child(
            control("text-control", "p%d_receipt" % p, 15, 120, 40, 6, 8, "p%d_receipt" % p),
            '        <validation onChange="true">\n'
            '          <regular-expression errorMessage="A receipt number is R, the year and four digits.">'
            '^R20[0-9]{2}-[0-9]{4}$</regular-expression>\n        </validation>\n'))
        elements.append('      <element id="p%d_date" xsi:type="date-element"/>\n' % p)
        controls.append(with_child(control("text-control", "p%d_date" % p, 60, 120, 30, 6, 9, "p%d_date" % p),
                                   '        <format xsi:type="date-format"/>\n'))
        elements.append('      <element id="p%d_account" xsi:type="string-element">\n'
                        '        <max-length>4</max-length>\n      </element>\n' % p)
        controls.append(with_child(
            control("text-control", "p%d_account" % p, 95, 120, 40, 6, 10, "p%d_account" % p),
            account_select(accounts)))
        if p % per_page == 0 or p == pages:
            section = (p - 1) // per_page + 1
            first = (section - 1) * per_page + 1
            elements.append(number_element("s%d_total" % section,
                                           " + ".join("$p%d_total" % q for q in range(first, p + 1)), 14))
            controls.append(control("text-control", "s%d_total" % section, 150, 140, 40, 6, 11,
                                    "s%d_total" % section))
        for k, name in enumerate(per_page_photo.get(p, [])):
            controls.append(control("image-control", "p%d_photo%d" % (p, k), 15 + k * 65, 160, 60, 80, 20 + k,
                                    None, ' href="%s"' % name))
        page_parts.append(
            '  <page id="p%d" title="Page %d" type="fixed" width="210" height="297" default-unit="mm">\n'
            '    <segment id="p%dhead" height="40" type="header">\n'
            '      <overlay>layouts/p%03d_head${language}.oxa</overlay>\n    </segment>\n'
            '    <segment id="p%dbody" height="250" type="body">\n'
            '      <overlay>layouts/p%03d_body${language}.oxa</overlay>\n%s    </segment>\n  </page>\n'
            % (p, p, p, p, p, p, "".join(controls)))
    section_count = (pages + per_page - 1) // per_page
    elements.append(number_element("grand_total", " + ".join("$s%d_total" % s for s in range(1, section_count + 1)),
                                   16))
    elements.insert(0, '      <element id="member" xsi:type="string-element">\n'
                       '        <max-length>60</max-length>\n      </element>\n')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<form xmlns="http://schemas.orvane.example/pxt/form-2.1.xsd"\n'
            '      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n      id="club-books">\n'
            '  <info>\n    <title>Club Books</title>\n    <author>Orvane</author>\n'
            '    <version>1.0.0</version>\n    <description>A club\'s books for a year.</description>\n'
            '    <kelv-event>booksPrinted</kelv-event>\n'
            '  </info>\n'
            '  <model>\n    <dataset id="r" xsi:type="memory-dataset" usage="primary" description="The books">\n'
            '      <key>member</key>\n%s    </dataset>\n  </model>\n%s</form>\n'
            % ("".join(elements), "".join(page_parts)))


PACKAGE = package_description("club books", "club-books")


def data(records, edited=0, pages=160, sections=16):
    """The members' records; the first `edited` as the program saves a record
    a clerk changed: with every calculated value (each page's total and
    balance, the section totals and the grand total)."""
    per_page = max(1, pages // sections)
    calculated = []
    for p in range(1, pages + 1):
        calculated += ["p%d_total" % p, "p%d_balance" % p]
        if p % per_page == 0 or p == pages:
            calculated.append("s%d_total" % ((p - 1) // per_page + 1))
    calculated.append("grand_total")
    rows = []
    for n in range(records):
        amount = n % 100
        extra = ""
        if n < edited:
            extra = "".join('\t\t\t<element id="%s">%d.50</element>\n' % (name, amount) for name in calculated)
        rows.append('\t<instance>\n\t\t<datarow>\n\t\t\t<key>member %d</key>\n'
                    '\t\t\t<element id="member">Member %d</element>\n'
                    '\t\t\t<element id="p1_a1">%d.50</element>\n%s\t\t</datarow>\n\t</instance>\n'
                    % (n, n, amount, extra))
    return data_document("club-books", rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=160)
    parser.add_argument("--sections", type=int, default=16)
    parser.add_argument("--records", type=int, default=1)
    parser.add_argument("--edited", type=int, default=0, help="records saved with their calculated values")
    parser.add_argument("--photos", type=int, default=12)
    parser.add_argument("--photo-size", default="3000x4000", help="WIDTHxHEIGHT of each photo")
    parser.add_argument("--accounts", type=int, default=400)
    args = parser.parse_args()
    width, height = (int(v) for v in args.photo_size.lower().split("x"))
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(os.path.join(args.out, "layouts"))
    photos = [photo(args.out, i, width, height) for i in range(args.photos)]
    with open(os.path.join(args.out, "form.pxt"), "w", encoding="utf-8") as f:
        f.write(form(args.pages, max(1, args.sections), photos, args.accounts))
    with open(os.path.join(args.out, "form-package.xml"), "w", encoding="utf-8") as f:
        f.write(PACKAGE)
    with open(os.path.join(args.out, "defaultData.xml"), "w", encoding="utf-8") as f:
        f.write(data(args.records, args.edited, args.pages, max(1, args.sections)))
    for p in range(1, args.pages + 1):
        for variant in LANGUAGES:
            with open(os.path.join(args.out, "layouts", "p%03d_head%s.oxa" % (p, variant)), "w",
                      encoding="utf-8") as f:
                f.write(head_layout(p, variant))
            with open(os.path.join(args.out, "layouts", "p%03d_body%s.oxa" % (p, variant)), "w",
                      encoding="utf-8") as f:
                f.write(body_layout(p, variant))


if __name__ == "__main__":
    main()
