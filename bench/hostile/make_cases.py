#!/usr/bin/env python3
"""Writes the folders of the hostile packages, each a copy of a sample form
(samples/leave-request) with one hostile part, for `pxtp pack`.

    make_cases.py SAMPLE_FOLDER OUT_FOLDER [CASE...]

Writes OUT_FOLDER/CASE/ for each case named (all when none is) and prints
the names written, one a line; a case that is driven after it opens has
its keys after its name on the line ("save-large-records 8:ctrl+s": Ctrl+S
eight seconds after the start). A case that needs settings of its own has
them in OUT_FOLDER/CASE.ini, the program's settings file. Every case is a few lines below: what it
changes in the sample's form (form.pxt) or in its body segment's layout
(layouts/leave_p1_body.oxa), and the members it adds. The big parts are
repetitive so that the packages stay small."""

import base64
import os
import shutil
import struct
import sys
import zlib

FORM = "form.pxt"
BODY = os.path.join("layouts", "leave_p1_body.oxa")
HEAD = os.path.join("layouts", "leave_p1_head.oxa")


def png(width, height, grey=0x80, level=9, colour=None, mono=False):
    """An 8-bit PNG of one grey value (or of one RGB colour when `colour`
    is given; or a 1-bit one of thin vertical lines when `mono`), deflated
    row by row."""
    pixel = bytes([grey]) if colour is None else bytes(colour)
    packer = zlib.compressobj(level)
    row = b"\0" + (b"\x55" * ((width + 7) // 8) if mono else pixel * width)
    parts = []
    chunk = row * max(1, (1 << 22) // len(row))
    rows_per_chunk = len(chunk) // len(row)
    left = height
    while left > 0:
        n = min(left, rows_per_chunk)
        parts.append(packer.compress(chunk if n == rows_per_chunk else row * n))
        left -= n
    parts.append(packer.flush())

    def block(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    kind = 0 if colour is None else 2
    depth = 1 if mono else 8
    return (b"\x89PNG\r\n\x1a\n" + block(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, kind, 0, 0, 0))
            + block(b"IDAT", b"".join(parts)) + block(b"IEND", b""))


def progressive_jpeg(width, height, scans):
    """A progressive greyscale JPEG whose coefficients are all zero: one DC
    scan (a bit a block) and scans - 1 AC scans, each a few end-of-band runs
    that cover every block, each costing the decoder a pass over them all."""
    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload

    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = [b"\xff\xd8", segment(0xDB, b"\x00" + b"\x01" * 64),
           segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")]
    # DC table 0: the one symbol 0, code "0". AC table 0: the end-of-band
    # runs EOB0..EOB14, four bits each.
    dc = b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    ac = b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15))
    out.append(segment(0xC4, dc + ac))

    def entropy(bits):
        data = bytearray()
        acc = count = 0
        for value, length in bits:
            acc = (acc << length) | value
            count += length
            while count >= 8:
                count -= 8
                byte = (acc >> count) & 0xFF
                data.append(byte)
                if byte == 0xFF:
                    data.append(0)
            acc &= (1 << count) - 1
        if count:
            byte = ((acc << (8 - count)) | ((1 << (8 - count)) - 1)) & 0xFF
            data.append(byte)
            if byte == 0xFF:
                data.append(0)
        return bytes(data)

    def sos(ss, se, ah, al):
        return segment(0xDA, bytes([1, 1, 0x00, ss, se, (ah << 4) | al]))

    # DC: one zero bit a block.
    out.append(sos(0, 0, 0, 0))
    out.append(b"\x00" * (blocks // 8) + (bytes([(0xFF >> (blocks % 8))]) if blocks % 8 else b""))
    runs = []
    left = blocks
    while left:
        n = min(left, 32767)
        r = n.bit_length() - 1
        runs.append((r, n - (1 << r)))
        left -= n
    eob = entropy([(r, 4) if r == 0 else (((r << r) | extra), 4 + r) for r, extra in runs])
    # AC scans band by band: a first scan at Al 7 and refinements down to 0.
    order = []
    for band in range(1, 64):
        order.append((band, 0, 7))
        order += [(band, a, a - 1) for a in range(7, 0, -1)]
    for band, ah, al in order[:scans - 1]:
        out.append(sos(band, band, ah, al))
        out.append(eob)
    out.append(b"\xff\xd9")
    return b"".join(out)


def png_text_chunks(width=64, height=64, chunks=990, inflated=7990000):
    """A small grey PNG after `chunks` compressed text chunks (zTXt), each
    inflating to `inflated` bytes (just under libpng's default cap of a
    chunk) from about 8 KB."""
    def block(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    text = block(b"zTXt", b"Comment\0\0" + zlib.compress(b"a" * inflated, 9))
    rows = zlib.compress((b"\0" + b"\x80" * width) * height, 9)
    return (b"\x89PNG\r\n\x1a\n" + block(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + text * chunks + block(b"IDAT", rows) + block(b"IEND", b""))


def png_with_tail(width=64, height=64, tail_mib=0, empty_chunks=0):
    """A small grey PNG whose image data goes on past its rows: `tail_mib`
    MiB of zeros in the zlib stream (each MiB a piece of about a kilobyte,
    the same every time after a full flush), then `empty_chunks` IDAT
    chunks of no bytes, then the end of the stream."""
    def block(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    rows = (b"\0" + b"\x80" * width) * height
    packer = zlib.compressobj(9)
    head = packer.compress(rows) + packer.flush(zlib.Z_FULL_FLUSH)
    zeros = bytes(1 << 20)
    piece = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
    end = packer.flush(zlib.Z_FINISH)
    total = zlib.adler32(rows)
    # The sum of rows and zeros, without inflating them: the zeros add
    # nothing to the first half and n * 0 ... to the second.
    a, b = total & 0xFFFF, total >> 16
    n = tail_mib << 20
    b = (b + n * a) % 65521
    end = end[:-4] + struct.pack(">I", (b << 16) | a)
    per_chunk = max(1, (1 << 20) // len(piece))
    out = [b"\x89PNG\r\n\x1a\n", block(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)),
           block(b"IDAT", head)]
    left = tail_mib
    while left > 0:
        out.append(block(b"IDAT", piece * min(left, per_chunk)))
        left -= per_chunk
    out.append(block(b"IDAT", b"") * empty_chunks)
    out += [block(b"IDAT", end), block(b"IEND", b"")]
    return b"".join(out)


def escape(text):
    """Text for an element's content or an attribute (whose line feeds
    would otherwise be read as spaces)."""
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
            .replace("\n", "&#10;"))


class Case:
    """A copy of the sample in its own folder, changed in place."""

    def __init__(self, sample, folder):
        shutil.copytree(sample, folder)
        self.folder = folder

    def read(self, name):
        with open(os.path.join(self.folder, name), encoding="utf-8") as f:
            return f.read()

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w" if isinstance(text, str) else "wb", **({"encoding": "utf-8"} if isinstance(text, str) else {})) as f:
            f.write(text)

    def form_before(self, anchor, text):
        """Puts text into the form before the first `anchor`."""
        form = self.read(FORM)
        assert anchor in form, anchor
        self.write(FORM, form.replace(anchor, text + anchor, 1))

    def scripts(self, bodies):
        """Init scripts, before the data model."""
        self.form_before("  <model>", "".join('  <script id="init:s%d"><body>%s</body></script>\n' % (i, escape(b))
                                              for i, b in enumerate(bodies)))

    def body_controls(self, text):
        """Controls appended to the body segment."""
        self.form_before("    </segment>\n  </page>", text)

    def layout(self, elements, tables="", path=BODY):
        """Elements appended to the body layout's page (or another
        layout's), tables before it."""
        body = self.read(path)
        body = body.replace("  <page id=", tables + "  <page id=", 1).replace("  </page>", elements + "  </page>", 1)
        self.write(path, body)

    def embedded_images(self, images, path=BODY):
        """An image table of (source name, bytes), each picture placed once
        on the body's page (or another layout's)."""
        table = "".join('<imagedata id="%d" type="embedded" source="%s">%s</imagedata>\n'
                        % (i + 1, name, base64.b64encode(data).decode()) for i, (name, data) in enumerate(images))
        places = "".join('<image position="%d,%d,mm" size="40,30,mm" id="%d"/>\n'
                         % (10 + 45 * (i % 4), 5 + 35 * (i // 4), i + 1) for i in range(len(images)))
        self.layout(places, "<imagetable>\n" + table + "</imagetable>\n", path)

    def help(self, text, everywhere=True):
        """The help text on a field under the body's controls that fills
        the body, so that the pointer finds it anywhere there, and unless
        told otherwise on every control of the body as well."""
        attribute = '<help tooltip="%s"/>' % escape(text)
        if everywhere:
            form = self.read(FORM)
            head, body = form.split('<segment id="p1body"', 1)
            body = body.replace("        <location ", "        " + attribute + "\n        <location ")
            self.write(FORM, head + '<segment id="p1body"' + body)
        self.body_controls('      <control xsi:type="text-control" id="helpArea">\n'
                           '        <location x="0" y="0" width="210" height="160" z-order="0"/>\n'
                           "        " + attribute + "\n      </control>\n")


def loops(c):
    c.scripts(["for(;;){}"] * 12)


def huge_string(c):
    c.scripts(['var kept = "a".repeat(2**30 - 2);'])


def huge_string_used(c):
    # The same string searched: the engine's repeat makes a rope of a few
    # pieces, which the search makes into one string of 1 GiB.
    c.scripts(['var kept = "a".repeat(2**30 - 2); var at = kept.indexOf("b");'])


def huge_split(c):
    # A string of 256 Mi characters split into as many: the array's
    # storage grows to 2 GiB within one call.
    c.scripts(['var kept = "a".repeat(2**28).split("");'])


def huge_join(c):
    # An array of 32 Mi strings of eight characters joined into one.
    c.scripts(['var kept = new Array(2**25).fill("abcdefgh").join("");'])


def huge_buffer(c):
    # A typed array of 2 GiB filled in one call.
    c.scripts(['var kept = new Uint8Array(2**31 - 1); kept.fill(1);'])


def wasm_memory(c):
    c.scripts(["var kept%d = new WebAssembly.Memory({initial: 6400});" % i for i in range(6)])


def empty_elements(c):
    # A form of just under 16 MiB, the most a document may have, nearly all
    # of it elements the loader does not know and skips.
    wrapper = "  <extension></extension>\n"
    room = (16 << 20) - 64 - len(c.read(FORM).encode()) - len(wrapper)
    c.form_before("  <model>", wrapper.replace("><", ">" + "<x/>" * (room // 4) + "<", 1))


DATA = "defaultData.xml"


def data_records(c, record, room=(16 << 20) - 4096):
    """A data document of just under 16 MiB of one record over and over."""
    data = c.read(DATA)
    head = data[:data.index("<instance>")]
    tail = "</xml-data>\n"
    c.write(DATA, head + record * ((room - len(head) - len(tail)) // len(record)) + tail)


def empty_instances(c):
    # About 1,450,000 empty records.
    data_records(c, "<instance/>")


def one_element_records(c):
    # About 300,000 records of one (empty) value each.
    data_records(c, '<instance><datarow><element id="a"/></datarow></instance>')


def controls(c):
    # 50,000 fields on the body segment, 250 rows of 200, each 1 x 0.64 mm.
    c.body_controls("".join(
        '<control xsi:type="text-control" id="f%d"><location x="%d" y="%.2f" width="1" height="0.6" z-order="%d"/>'
        "</control>\n" % (i, 5 + i % 200, (i // 200) * 0.64, 100 + i) for i in range(50000)))


def validations(c):
    # 4,999 fields bound to one value of 40 a's and an X, each checked on
    # change with a pattern that backtracks on it.
    c.body_controls("".join(
        '<control xsi:type="text-control" id="v%d"><location x="%d" y="%.2f" width="2" height="1" z-order="%d"/>'
        '<binding dataset="leave" element="department"/><validation onChange="true">'
        '<regular-expression errorMessage="only a">^(a|aa)+$</regular-expression></validation>'
        "</control>\n" % (i, 5 + 2 * (i % 100), 40 + (i // 100) * 1.1, 200 + i) for i in range(4999)))
    data = c.read("defaultData.xml")
    c.write("defaultData.xml", data.replace("<element id=\"department\">Sales</element>",
                                            "<element id=\"department\">" + "a" * 40 + "X</element>", 1))


def two_in_three(c):
    # A calculation that loops for ever on two runs of three and returns on
    # the third.
    form = c.read(FORM)
    old = "<expression>"
    assert old in form
    c.form_before("  <model>", '  <script id="init:runs"><body>var runs = 0;</body></script>\n')
    form = c.read(FORM)
    i = form.index("<calculation>")
    j = form.index("</calculation>", i)
    c.write(FORM, form[:i] + "<calculation><expression>runs = runs + 1; if (runs % 3 != 0) { while (true) {} } "
            "return $entitlement - $days;</expression>" + form[j:])


def overrun_phased(c):
    # Three calculations that each loop for ever on one run of three, in
    # turn: at every commit one of them runs past its share, while each of
    # them ends in time on most of its runs.
    c.form_before("  <model>", '  <script id="init:runs"><body>var runs = [0, 0, 0];</body></script>\n')
    c.form_before('      <element id="substitute"', "".join(
        '      <element id="over%d" xsi:type="number-element"><calculation><expression>'
        "runs[%d] = runs[%d] + 1; if (runs[%d] %% 3 == %d) { for (;;) {} } return runs[%d];"
        "</expression></calculation></element>\n" % (i, i, i, i, i, i) for i in range(3)))


def repetition(c):
    # A group drawn 50 times over, each time a box over a grid of 100,000
    # cells: no one grid larger than the renderer draws.
    c.layout('<group position="0,0" size="210,160,mm" repetition="50,1,0.1,0,mm">'
             '<box position="5,5,mm" size="0.2,0.2,mm" repetition="1000,100,0.2,0.2,mm"/></group>\n')


def repetition_grid(c):
    # One box over a grid of 50 x 100,000 cells.
    c.layout('<box position="5,5,mm" size="0.2,0.2,mm" repetition="50,100000,0.2,0.001,mm"/>\n')


def polygon(points):
    def make(c):
        coordinates = ",".join("%d,%d" % ((i * 37) % 500, (i * 91) % 400) for i in range(points))
        c.layout('<polygon position="10,10" points="%s" closed="yes" linewidth="0.2"/>\n' % coordinates)
    return make


def boxes(c):
    # Two million boxes, 35 bytes each.
    c.layout("".join('<box position="%d,%d" size="2,2"/>\n' % (i % 500, (i // 500) % 400) for i in range(2000000)))


def pictures(count):
    def make(c):
        picture = png(10000, 10000)
        c.embedded_images([("grey%d.png" % i, picture) for i in range(count)])
    return make


def layout_picture(c):
    # One 8000 x 8000 colour picture on the layout: within the layout's
    # pixel budget.
    c.embedded_images([("big.png", png(8000, 8000, colour=(200, 60, 60)))])


def layouts_pictures(c):
    # The same picture on both layouts of the page (head and body): each
    # layout document is within its own pixel budget.
    for path in (HEAD, BODY):
        c.embedded_images([("big.png", png(8000, 8000, colour=(200, 60, 60)))], path)


def layout_mono_picture(c):
    # One 8000 x 8000 black-and-white picture (a scanned page) on the layout.
    c.embedded_images([("scan.png", png(8000, 8000, mono=True))])


def control_picture(c):
    # The same picture shown by an image field.
    c.write("big.png", png(8000, 8000, colour=(200, 60, 60)))
    c.body_controls('      <control xsi:type="image-control" id="bigPicture" href="big.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def text_chunks_field(c):
    # A 64 x 64 picture in an image field after 990 compressed text chunks
    # that would inflate to 7.9 GB.
    c.write("text.png", png_text_chunks())
    c.body_controls('      <control xsi:type="image-control" id="textPicture" href="text.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def text_chunks_layout(c):
    # The same picture on the layout.
    c.embedded_images([("text.png", png_text_chunks())])


def control_pictures_8(c):
    # Eight 8000 x 8000 pictures (each of its own grey) in eight image
    # fields: their decodes fill the background threads.
    fields = []
    for i in range(8):
        c.write("big%d.png" % i, png(8000, 8000, grey=0x40 + 16 * i))
        fields.append('      <control xsi:type="image-control" id="big%d" href="big%d.png">\n'
                      '        <location x="%d" y="%d" width="45" height="30" z-order="90"/>\n'
                      '      </control>\n' % (i, i, 5 + 50 * (i % 4), 60 + 35 * (i // 4)))
    c.body_controls("".join(fields))


def both_pictures(c):
    layout_picture(c)
    control_picture(c)


def image_fields(count, width, height, scans):
    # Image fields of 60 x 40 mm, each showing a progressive greyscale JPEG
    # whose coefficients are all zero: a few hundred KB that cost a decoder
    # one pass over every block for each scan.
    def make(c):
        c.write("bomb.jpg", progressive_jpeg(width, height, scans))
        c.body_controls("".join('      <control xsi:type="image-control" id="bomb%d" href="bomb.jpg">\n'
                                '        <location x="%d" y="100" width="60" height="40" z-order="90"/>\n'
                                '      </control>\n' % (i, 5 + 65 * i) for i in range(count)))
    return make


def layout_jpegs(c):
    # Sixteen 2040 x 2040 progressive JPEGs of 500 scans on the layout, each
    # just under the size a window's draw decodes in the background.
    picture = progressive_jpeg(2040, 2040, 500)
    c.embedded_images([("bomb%d.jpg" % i, picture) for i in range(16)])


def chain_values(c, fields):
    """25 values, each holding the next one's placeholder twice (the last
    one "photo"), in the data model and the record, and shown by fields
    when `fields`."""
    count = 25
    c.form_before('      <element id="employeeId"',
                  "".join('      <element id="c%d" xsi:type="string-element"/>\n' % i for i in range(count)))
    values = ["${value:c%d}${value:c%d}" % (i + 1, i + 1) for i in range(count - 1)] + ["photo"]
    data = c.read(DATA)
    c.write(DATA, data.replace("<datarow>", "<datarow>" + "".join(
        '<element id="c%d">%s</element>' % (i, v) for i, v in enumerate(values)), 1))
    if fields:
        c.body_controls("".join(
            '      <control xsi:type="text-control" id="c%d"><location x="%d" y="150" width="6" height="4" '
            'z-order="%d"/><binding dataset="leave" element="c%d"/></control>\n' % (i, 5 + 8 * i, 300 + i, i)
            for i in range(count)))


def chain_field(c):
    # A picture named by the first of the chained values, shown by fields.
    chain_values(c, True)
    c.body_controls('      <control xsi:type="image-control" id="chained" href="${value:c0}.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def chain_barcode(c):
    # A barcode's data made of the first of the chained values.
    chain_values(c, True)
    c.body_controls('      <control xsi:type="image-control" id="chained">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n'
                    '        <param name="barcodeCode">QR-Code</param><param name="barcodeData">${value:c0}</param>\n'
                    "      </control>\n")


def chain_record(c):
    # The picture's name from the record's values alone.
    chain_values(c, False)
    c.body_controls('      <control xsi:type="image-control" id="chained" href="${value:c0}.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def empty_idats(c):
    # A 64 x 64 picture in an image field whose rows are followed by
    # 20,000,000 image data chunks of no bytes (240 MB).
    c.write("empty.png", png_with_tail(empty_chunks=20000000))
    c.body_controls('      <control xsi:type="image-control" id="emptyChunks" href="empty.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def zlib_tail_field(c):
    # A 64 x 64 picture in an image field whose zlib stream goes on with
    # 8 GiB of zeros after its rows.
    c.write("tail.png", png_with_tail(tail_mib=8192))
    c.body_controls('      <control xsi:type="image-control" id="zlibTail" href="tail.png">\n'
                    '        <location x="100" y="100" width="60" height="40" z-order="90"/>\n      </control>\n')


def zlib_tail_layout(c):
    # The same picture on the layout.
    c.embedded_images([("tail.png", png_with_tail(tail_mib=8192))])


def help_icons(c):
    c.write("p.png", png(4096, 4096))
    c.help("<icon file=p.png width=4096 height=4096>" * 5)


def help_bitmaps(c):
    c.write("b.png", png(256, 256))
    c.help("<bmp file=b.png>" * 2000)


def help_text(c):
    line = "Help without end, the same words over and over again.\n"
    c.help(line * ((8 << 20) // len(line)), everywhere=False)


def eps_endless(c):
    # PostScript whose program never ends.
    eps = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n{ } loop\n"
    c.embedded_images([("endless%d.eps" % i, eps) for i in range(4)])


def ps_query(c):
    # PostScript without end, not marked as EPS, in four labels that must
    # ask for each picture's size before they can place their text.
    ps = b"%!PS\n{ } loop\n"
    table = "".join('<imagedata id="%d" type="embedded" source="endless%d.ps">%s</imagedata>\n'
                    % (i + 1, i, base64.b64encode(ps).decode()) for i in range(4))
    labels = "".join('<label position="10,%d,mm" size="150,20,mm">Picture %d <image id="%d"/></label>\n'
                     % (5 + 25 * i, i + 1, i + 1) for i in range(4))
    c.layout(labels, "<imagetable>\n" + table + "</imagetable>\n")


def pdf417(text, repetition):
    return ('<barcode position="5,5,mm" size="60,30,mm" type="PDF417" repetition="%s">%s</barcode>\n'
            % (repetition, escape(text)))


BARCODE_TEXT = "".join("%04d" % i for i in range(375))  # 1,500 characters


def barcode_grid(c):
    # One PDF417 symbol of 1,500 characters over a grid of 20,000 cells.
    c.layout(pdf417(BARCODE_TEXT, "200,100,1,1,mm"))


def layout_segments(c, count, make, tables=""):
    """`count` segments of 1 mm added to the page, each with a layout of
    its own that `make(i)` fills (with `tables` before its page)."""
    segments = []
    for i in range(count):
        path = os.path.join("layouts", "extra%d.oxa" % i)
        c.write(path, '<?xml version="1.0" encoding="UTF-8"?>\n<s-oxa version="1.06.002">\n%s'
                '  <page id="x%d" size="210,1,mm">\n%s  </page>\n</s-oxa>\n' % (tables, i, make(i)))
        segments.append('    <segment id="extra%d" height="1" type="body">\n      <overlay>%s</overlay>\n'
                        '    </segment>\n' % (i, path.replace(os.sep, "/")))
    form = c.read(FORM)
    anchor = "  </page>"
    assert anchor in form
    c.write(FORM, form.replace(anchor, "".join(segments) + anchor, 1))


def barcode_segments(c):
    # Forty segments, each its own layout with the symbol over 2,000 cells.
    layout_segments(c, 40, lambda i: pdf417(BARCODE_TEXT, "40,50,1,1,mm"))


def box_segments(c):
    # Twenty segments, each a layout of one filled 200 x 5 mm box drawn
    # 100,000 times in place: every draw of the page costs its whole time.
    layout_segments(c, 20, lambda i: '<box position="5,0,mm" size="200,5,mm" fillcolorid="5" '
                    'repetition="100000,1,0,0,mm"/>\n',
                    '  <colortable><color id="5" type="rgb" values="1,0,0"/></colortable>\n')


def slow_pages(c):
    # 41 pages, each with a layout of one filled box drawn 100,000 times in
    # place: every draw of a page (on the screen, printed, saved as an
    # image) costs its whole time.
    c.layout('<box position="5,5,mm" size="50,20,mm" fillcolorid="5" repetition="100000,1,0,0,mm"/>\n',
             '  <colortable><color id="5" type="rgb" values="1,0,0"/></colortable>\n')
    c.form_before("</form>", "".join(
        '<page id="p%d" title="p%d" type="fixed" width="210" height="297" default-unit="mm">'
        '<segment id="p%ds" height="40" type="body"><overlay>layouts/leave_p1_body.oxa</overlay></segment></page>\n'
        % (n, n, n) for n in range(2, 42)))


def box_segments_eps(c):
    # The box segments over a page whose endless EPS pictures keep the
    # window's draw waiting for their conversions.
    box_segments(c)
    eps_endless(c)


def head_bombs(c):
    # The box segments under a head layout with three progressive pictures
    # of 9984 x 9984 and 500 scans whose coefficients are all zero.
    box_segments(c)
    c.embedded_images([("bomb%d.jpg" % i, progressive_jpeg(9984, 9984, 500)) for i in range(3)], HEAD)


def turned_pictures(c):
    # Twenty layouts, each with a 4000 x 4000 picture turned by 30 degrees.
    picture = base64.b64encode(png(4000, 4000, colour=(60, 120, 200))).decode()

    def make(i):
        return ('<imagetable><imagedata id="1" type="embedded" source="p%d.png">%s</imagedata></imagetable>\n'
                '<image position="20,0,mm" size="60,40,mm" angle="30" id="1"/>\n' % (i, picture))
    # The table belongs before the page.
    layout_segments(c, 20, lambda i: "")
    for i in range(20):
        path = os.path.join("layouts", "extra%d.oxa" % i)
        text = c.read(path)
        table, image = make(i).split("\n", 1)
        c.write(path, text.replace("  <page ", table + "\n  <page ", 1).replace("  </page>", image + "  </page>", 1))


def long_label(count):
    # Labels of 16 MiB of text each.
    def make(c):
        line = "Words without end, the same words over and over again. "
        text = line * ((16 << 20) // len(line))
        c.layout("".join('<label position="15,%d,mm" size="180,20,mm" fontid="2">%s</label>\n' % (100 + 25 * i, text)
                         for i in range(count)))
    return make


def sample_records(c, count, change):
    """The data document with `count` copies of the sample's record (each
    valid, so that a save keeps them), `change(number, record)` making
    each what it is."""
    data = c.read(DATA)
    i = data.index("<instance>")
    j = data.index("</instance>") + len("</instance>")
    record = data[i:j]
    c.write(DATA, data[:i] + "\n".join(change(n, record.replace("A10234", "A%05d" % n))
                                       for n in range(count)) + data[j:])


def large_records(c):
    # Twelve records, each with a value of 2,000,000 letters: a package of
    # some 30 KB whose save writes 24 MB of data.
    sample_records(c, 12, lambda n, record: record.replace(">Sales<", ">" + "a" * 2000000 + "<"))


def key_2001(c):
    # A key of 2,001 elements, each with a value in each of 300 records.
    names = ["k%d" % i for i in range(2000)]
    c.form_before('      <element id="employeeId"',
                  "".join('      <element id="%s" xsi:type="string-element"/>\n' % n for n in names))
    form = c.read(FORM)
    c.write(FORM, form.replace("<key>employeeId</key>", "<key>employeeId;" + ";".join(names) + "</key>", 1))
    sample_records(c, 300, lambda n, record: record.replace("<datarow>", "<datarow>" + "".join(
        '<element id="%s">v%d</element>' % (name, n) for name in names)).replace("<key>A%05d</key>" % n, ""))


def slow_init_page(c):
    # An opening script that takes about a second, and a first page whose
    # draw takes as long (the box segments).
    c.scripts(["var t = Date.now(); while (Date.now() - t < 1000) {}"])
    box_segments(c)


def long_values(pictures):
    # Forty text fields (every fourth of several lines, showing a scroll
    # bar) whose values in the record are 1,000,000 letters each: a package
    # of some 44 KB that holds 40 MB of values. With `pictures` image
    # fields whose pictures are named by those values (none is a member).
    def make(c):
        count = 40
        c.form_before('      <element id="employeeId"', "".join(
            '      <element id="big%d" xsi:type="string-element"/>\n' % i for i in range(count)))
        c.body_controls("".join(
            '      <control xsi:type="text-control" id="big%d"%s><location x="%d" y="%g" width="40" height="4.5" '
            'z-order="%d"/><binding dataset="leave" element="big%d"/></control>\n'
            % (i, ' multiline="true"' if i % 4 == 3 else "", 5 + 50 * (i % 4), 110 + 5 * (i // 4), 100 + i, i)
            for i in range(count)))
        c.body_controls("".join(
            '      <control xsi:type="image-control" id="pic%d" href="${value:big%d}.png"><location x="%d" y="%d" '
            'width="3" height="3" z-order="%d"/></control>\n' % (i, i % count, (i % 60) * 3, 5 + (i // 60) * 3, 200 + i)
            for i in range(pictures)))
        data = c.read(DATA)
        c.write(DATA, data.replace("<datarow>", "<datarow>" + "".join(
            '<element id="big%d">%s</element>' % (i, chr(ord("a") + i % 26) * 1000000) for i in range(count)), 1))
    return make


def endless_to_string(c):
    # A calculation whose value's toString never ends.
    form = c.read(FORM)
    i = form.index("<calculation>")
    j = form.index("</calculation>", i)
    c.write(FORM, form[:i] + "<calculation><expression>return {toString: function () { for (;;) {} }};"
            "</expression>" + form[j:])


SUBSTITUTE = '<element id="substitute">Ana \u00c7elik</element>'


def substitute_value(make):
    """The record's substitute holding `make()` in place of its name."""
    def case(c):
        data = c.read(DATA)
        assert SUBSTITUTE in data
        c.write(DATA, data.replace(SUBSTITUTE, '<element id="substitute">' + make() + "</element>", 1))
    return case


def long_names(c):
    # Inside a value, 20 empty elements each named by 9,900,000 letters.
    substitute_value(lambda: "Ana" + "".join("<%s/>" % (chr(ord("a") + i) * 9900000) for i in range(20)))(c)


def records_of(count, letters):
    # `count` records, the substitute of each `letters` letters long.
    def make(c):
        sample_records(c, count, lambda n, record: record.replace(
            SUBSTITUTE, '<element id="substitute">%s</element>' % (chr(ord("a") + n % 26) * letters)))
    return make


def nested_json(c):
    # A calculation that parses 5,000,000 nested arrays.
    form = c.read(FORM)
    c.write(FORM, form.replace("<expression>=$entitlement - $days</expression>",
                               '<expression>JSON.parse("[".repeat(5000000) + "]".repeat(5000000)); '
                               "return $entitlement - $days;</expression>", 1))


def namespaces(c):
    # One start tag of 999 prefixed attributes below 250 elements that each
    # declare 999 prefixes: every prefix is looked up through them all.
    form = c.read(FORM)
    at = form.index(">", form.index("<form ")) + 1
    block = "".join("<n%s>" % "".join(' xmlns:p%d="urn:x:%d"' % (level * 999 + i, level * 999 + i)
                                      for i in range(999)) for level in range(250))
    block += "<t%s/>" % "".join(' p%d:a%d="1"' % (i, i) for i in range(999)) + "</n>" * 250
    c.write(FORM, form[:at] + block + form[at:])


def calculation(c, expression):
    """A calculation that runs `expression` before the sample's own."""
    form = c.read(FORM)
    c.write(FORM, form.replace("<expression>=$entitlement - $days</expression>",
                               "<expression>%s; return $entitlement - $days;</expression>" % escape(expression), 1))


def calculation_code(size):
    """A calculation of `size` bytes of honest code, one short statement
    over and over, ahead of the sample's own."""
    line = "x = (x + $days * 2) % 7;\n"

    def make(c):
        calculation(c, "var x = 0;\n" + line * (size // len(line)))
    return make


def json_keys(c):
    # A calculation's JSON.parse of an object of 1,000,000 keys.
    calculation(c, 'JSON.parse("{" + Array.from({length: 1000000}, (_, i) => \'"k\' + i + \'":1\').join(",") + "}")')


def json_entries(c):
    # A calculation's JSON.stringify of 3,000,000 entries.
    calculation(c, 'JSON.stringify(Array.from({length: 3000000}, (_, i) => i))')


def json_digits(c):
    # A calculation's JSON.parse of one number of 20,000,000 digits, whose
    # conversion costs the square of its length.
    calculation(c, 'JSON.parse("0." + "1".repeat(20000000))')


def eval_arrays(c):
    # A calculation's eval of an array literal of 3,000,000 empty arrays.
    calculation(c, 'eval("[" + "[],".repeat(3000000) + "]")')


def function_arrays(c):
    # The same code made a Function and called.
    calculation(c, 'Function("return [" + "[],".repeat(3000000) + "]")()')


def regexp_dots(c):
    # A pattern of 1,000 dots, folded over all of Unicode.
    calculation(c, 'new RegExp(".".repeat(1000), "iu").exec("b")')


def math_digits(c):
    # A calculation's Math.floor of a number of 20,000,000 digits.
    calculation(c, 'Math.floor("0." + "1".repeat(20000000))')


def match_alternatives(c):
    # A string of 800,000 alternatives made a pattern by String's match.
    calculation(c, '"b".match("a|".repeat(800000))')


# Most of a run's second spent first (by the wall clock), so that a step
# the engine takes whole comes when the run has little time left.
BURN = "var t = Date.now(); while (Date.now() - t < 800) {} "


def regexp_later(c):
    # A pattern of 60 dots folded over all of Unicode (most of a second to
    # compile), made in one run and compiled at its first use in the next,
    # late in it (the calculation runs once per commit).
    calculation(c, 'if (globalThis.later) { ' + BURN + 'later.exec("b"); } '
                   'else globalThis.later = new RegExp(".".repeat(60), "iu")')


def regexp_literal(c):
    # A literal of the same pattern in the calculation's own code, used late
    # in its run.
    calculation(c, BURN + "/%s/iu.exec('b')" % ("." * 60))


def function_later(c):
    # A Function of 15,000 spread empty arrays (half a second to run),
    # made in one run and called late in the next.
    calculation(c, 'if (globalThis.later) { ' + BURN + 'later(); } '
                   'else globalThis.later = Function("return [" + "...[],".repeat(15000) + "]")')


def control_children(c):
    # One control holding 1,900,000 empty children the program does not read.
    form = c.read(FORM)
    at = form.index("<location ", form.index('<segment id="p1body"'))
    c.write(FORM, form[:at] + "<x/>" * 1900000 + form[at:])


EMPLOYEE_CHECK = 'errorMessage="An employee number has one letter and five digits."'


def check_message(text):
    """The Employee ID's check with `text` for its message."""
    def case(c):
        form = c.read(FORM)
        assert EMPLOYEE_CHECK in form
        c.write(FORM, form.replace(EMPLOYEE_CHECK, 'errorMessage="%s"' % escape(text), 1))
    return case


def employee_help(c):
    # The Employee ID's help text of 8,000,000 letters.
    form = c.read(FORM)
    spoken = '<param name="textToSpeech">Employee ID</param>'
    assert spoken in form
    c.write(FORM, form.replace(spoken, spoken + '<help tooltip="%s"/>' % ("h" * 8000000), 1))


def calculation_error(text):
    """A calculation that throws an Error of the text the expression
    makes."""
    def case(c):
        form = c.read(FORM)
        c.write(FORM, form.replace("<expression>=$entitlement - $days</expression>",
                                   "<expression>throw new Error(%s);</expression>" % escape(text), 1))
    return case


def control_pages(c):
    # The same children in ten pages of 190,000 inside the control: each
    # page as many as may be checked against the schema.
    form = c.read(FORM)
    at = form.index("<location ", form.index('<segment id="p1body"'))
    pages = "".join('<page id="q%d">' % i + "<x/>" * 190000 + "</page>" for i in range(10))
    c.write(FORM, form[:at] + pages + form[at:])


CASES = {
    "loops": loops,
    "huge-string": huge_string,
    "huge-string-used": huge_string_used,
    "huge-split": huge_split,
    "huge-join": huge_join,
    "huge-buffer": huge_buffer,
    "wasm-memory": wasm_memory,
    "empty-elements": empty_elements,
    "empty-instances": empty_instances,
    "one-element-records": one_element_records,
    "controls": controls,
    "val-regex-4999": validations,
    "calc-two-in-three": two_in_three,
    "calc-overrun-phased3": overrun_phased,
    "repetition": repetition,
    "repetition-grid": repetition_grid,
    "polygon-1m": polygon(1000000),
    "polygon-64k": polygon(65536),
    "boxes-2m": boxes,
    "png-3": pictures(3),
    "png-6": pictures(6),
    "layout-picture": layout_picture,
    "layout-mono-picture": layout_mono_picture,
    "layouts-pictures": layouts_pictures,
    "control-picture": control_picture,
    "both-pictures": both_pictures,
    "png-text-field": text_chunks_field,
    "png-text-layout": text_chunks_layout,
    "png-fields-8": control_pictures_8,
    "jpeg-field": image_fields(1, 9984, 9984, 500),
    "jpeg-fields-3": image_fields(3, 9984, 9984, 500),
    "jpeg-field-20000": image_fields(1, 20000, 20000, 20),
    "layout-jpegs-16": layout_jpegs,
    "help-icons": help_icons,
    "help-bitmaps": help_bitmaps,
    "help-8mib": help_text,
    "eps-endless": eps_endless,
    "ps-query": ps_query,
    "barcode-grid": barcode_grid,
    "barcode-segments": barcode_segments,
    "turned-pictures": turned_pictures,
    "box-segments": box_segments,
    "box-segments-eps": box_segments_eps,
    "slow-pages-41": slow_pages,
    "head-bombs": head_bombs,
    "chain-field": chain_field,
    "chain-barcode": chain_barcode,
    "chain-record": chain_record,
    "png-empty-idats": empty_idats,
    "png-zlib-tail-field": zlib_tail_field,
    "png-zlib-tail-layout": zlib_tail_layout,
    "label-16mib": long_label(1),
    "labels-16mib": long_label(2),
    "save-large-records": large_records,
    "save-key-2001": key_2001,
    "slow-init-page": slow_init_page,
    "calc-endless-tostring": endless_to_string,
    "long-values-40": long_values(0),
    "long-values-40-pictures-600": long_values(600),
    "names-9900000-20": long_names,
    "value-50m": substitute_value(lambda: "h" * 50000000),
    "value-120m": substitute_value(lambda: "v" * 120000000),
    "value-120m-comments": substitute_value(lambda: "<!---->".join(["v" * (120000000 // 58)] * 58)),
    "value-240m": substitute_value(lambda: "v" * 240000000),
    "records-5x22m": records_of(5, 22000000),
    "records-24x10m": records_of(24, 10000000),
    "save-records-13x10m": records_of(13, 10000000),
    "namespaces-250x999": namespaces,
    "calc-code-1m": calculation_code(1000000),
    "calc-code-3m": calculation_code(3000000),
    "json-nested-5m": nested_json,
    "json-digits-20m": json_digits,
    "json-keys-1m": json_keys,
    "json-stringify-3m": json_entries,
    "eval-arrays-3m": eval_arrays,
    "function-arrays-3m": function_arrays,
    "regexp-dots-1000-iu": regexp_dots,
    "math-digits-20m": math_digits,
    "match-alternatives-800k": match_alternatives,
    "regexp-later-60-iu": regexp_later,
    "regexp-literal-60-iu": regexp_literal,
    "function-later-15k": function_later,
    "control-children-1900k": control_children,
    "check-message-8m": check_message("m" * 8000000),
    "check-message-8m-window": check_message("m" * 8000000),
    "check-message-300k-lines": check_message("line\n" * 300000),
    "check-message-300k-lines-window": check_message("line\n" * 300000),
    "help-8m-check": employee_help,
    "calc-error-500k-lines": calculation_error('"line\\n".repeat(500000)'),
    "calc-error-100k": calculation_error('"e".repeat(100000)'),
}

# Settings of the program for a case, as the settings file holds them
# ("Section/Key": value).
SETTINGS = {
    "check-message-8m-window": {"Setting/HighlightBar/ErrorDialog": "1"},
    "check-message-300k-lines-window": {"Setting/HighlightBar/ErrorDialog": "1"},
    "control-pages-10x190k": control_pages,
}

def name_commits(count):
    """Commits of the name field 4 s apart, from the second on, a letter
    typed and taken away in turn: Tab reaches the name from the first field,
    Shift+Tab comes back to it after each commit."""
    return " ".join("%d:%s %d.5:End %d:%s %d.5:Tab" % (4 * k + 2, "Tab" if k == 1 else "shift+Tab", 4 * k + 2,
                                                        4 * k + 3, "x" if k % 2 else "BackSpace", 4 * k + 3)
                    for k in range(1, count + 1))


# Keys sent to the program while it runs, as "SECONDS:KEYS" (xdotool's key
# names), the seconds counted from its start.
DRIVEN = {
    "save-large-records": "8:ctrl+s 16:ctrl+s",
    "save-key-2001": "8:ctrl+s 16:ctrl+s",
    # The most records of 10 million letters the data's memory takes, saved.
    "save-records-13x10m": "10:ctrl+s 20:ctrl+s",
    # Typing in the first field, left uncommitted when SIGTERM comes.
    "calc-endless-tostring": "6:a 7:b 8:Tab 10:c",
    # "X1" typed into the Employee ID and Tab: its check fails (a box with
    # the setting on, closed by Return 4 s later), then the same again.
    "check-message-8m": "6:X 6.2:1 6.5:Tab 10:shift+Tab 11:End 11.2:2 11.5:Tab",
    "check-message-8m-window": "6:X 6.2:1 6.5:Tab 10:Return 12:End 12.2:2 12.5:Tab 16:Return",
    "check-message-300k-lines": "6:X 6.2:1 6.5:Tab 10:shift+Tab 11:End 11.2:2 11.5:Tab",
    "check-message-300k-lines-window": "6:X 6.2:1 6.5:Tab 10:Return 12:End 12.2:2 12.5:Tab 16:Return",
    "help-8m-check": "6:X 6.2:1 6.5:Tab 10:shift+Tab 11:End 11.2:2 11.5:Tab",
    # A commit runs the throwing calculation again.
    "calc-error-500k-lines": "6:a 6.5:Tab 10:b 10.5:Tab",
    "calc-error-100k": "6:a 6.5:Tab 10:b 10.5:Tab",
    # A commit runs the calculation again: what the first run made is used.
    "regexp-later-60-iu": "6:a 6.5:Tab 10:b 10.5:Tab",
    "function-later-15k": "6:a 6.5:Tab 10:b 10.5:Tab",
    # Four commits of the name 4 s apart: each runs the scripts over the
    # long values and draws the page (and names the pictures) again.
    "long-values-40": name_commits(4),
    "long-values-40-pictures-600": name_commits(4),
    # Twelve commits of the first field 4 s apart, a letter typed and taken
    # away in turn, each committed by leaving the field and coming back.
    "calc-overrun-phased3": " ".join("%d:End %d.1:%s %d.4:Tab %d.7:shift+Tab"
                                     % (4 * k, 4 * k, "a" if k % 2 else "BackSpace", 4 * k, 4 * k)
                                     for k in range(1, 13)),
}


def settings_file(values):
    """The program's settings file (Qt's INI form: the first part of a key
    is its section, the others are joined by backslashes)."""
    sections = {}
    for key, value in values.items():
        section, rest = key.split("/", 1)
        sections.setdefault(section, []).append("%s=%s" % (rest.replace("/", "\\"), value))
    return "".join("[%s]\n%s\n" % (section, "\n".join(lines)) for section, lines in sections.items())


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    sample, out = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or list(CASES)
    for name in names:
        if name not in CASES:
            raise SystemExit("make_cases: no case %s (cases: %s)" % (name, ", ".join(CASES)))
        folder = os.path.join(out, name)
        shutil.rmtree(folder, ignore_errors=True)
        CASES[name](Case(sample, folder))
        if name in SETTINGS:
            # Beside the case's folder: run.sh hands it to the program.
            with open(folder + ".ini", "w", encoding="utf-8") as f:
                f.write(settings_file(SETTINGS[name]))
        print(name, DRIVEN.get(name, ""))


if __name__ == "__main__":
    main()
