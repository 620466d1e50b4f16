"""Image files for the raster format tests, written from the format
descriptions with the standard library alone.

    format_fixtures.py OUTDIR

Writes BMP, PNG, GIF, PCX and DCX files into OUTDIR, beside each page the
pixels a viewer shows (NAME.PAGE.rgba: red, green, blue, alpha, rows top
down), and OUTDIR/manifest.txt with a line a page:

    FILE PAGE WIDTH HEIGHT KIND ORACLES

KIND is the raster kind the library's reader gives; ORACLES lists the
outside decoders ("pillow", "gdk", "giflib") that read the page as shown,
or "-".
"""
import os
import struct
import sys
import zlib

OUT = None
MANIFEST = []


def emit(name, data, pages):
    """pages: list of (width, height, kind, oracles, rgba bytes)."""
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    for index, (w, h, kind, oracles, rgba) in enumerate(pages):
        assert len(rgba) == 4 * w * h, name
        with open(os.path.join(OUT, "%s.%d.rgba" % (name, index)), "wb") as f:
            f.write(bytes(rgba))
        MANIFEST.append("%s %d %d %d %s %s" % (name, index, w, h, kind, ",".join(oracles) or "-"))


def rgba_of(indices, palette, transparent=None):
    out = bytearray()
    for i in indices:
        r, g, b = palette[i][:3]
        out += bytes((r, g, b, 0 if i == transparent else 255))
    return out


def pattern(w, h, n, seed=1):
    """Indices 0 .. n-1 in runs and noise, so that both run coders and
    literal paths are used."""
    out = []
    state = seed
    for y in range(h):
        for x in range(w):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            if (x // 3 + y) % 4 == 0:
                out.append((y + x // 5) % n)
            else:
                out.append((state >> 16) % n)
    return out


def colours(n, seed=7):
    out = []
    state = seed
    for i in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(((state >> 8) & 255, (state >> 16) & 255, (state >> 4) & 255))
    return out


def grays(n):
    return [(v, v, v) for v in (round(i * 255 / (n - 1)) for i in range(n))]


# --- BMP ----------------------------------------------------------------------


def bmp_rows(w, h, bits, pixels):
    """Packed rows top down, each padded to 4 bytes; pixels are indices
    (bits <= 8) or already packed bytes per pixel."""
    rows = []
    for y in range(h):
        line = pixels[y * w:(y + 1) * w]
        if bits <= 8:
            acc = 0
            nbits = 0
            row = bytearray()
            for v in line:
                acc = (acc << bits) | v
                nbits += bits
                if nbits == 8:
                    row.append(acc)
                    acc = nbits = 0
            if nbits:
                row.append(acc << (8 - nbits))
        else:
            row = bytearray(b"".join(line))
        row += b"\0" * (-len(row) % 4)
        rows.append(bytes(row))
    return rows


def bmp_file(w, h, bits, palette, rows, compression=0, header=40, masks=None, top_down=False,
             palette_entry=4, ppm=2835):
    """rows: top-down rows (or, for RLE, the encoded data as one item)."""
    if compression in (1, 2):
        data = rows[0]
    else:
        data = b"".join(rows if top_down else rows[::-1])
    pal = b"".join(bytes((b, g, r, 0))[:palette_entry] for r, g, b in palette)
    extra = b""
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bits, compression,
                           len(data), ppm, ppm, len(palette), 0)
        if header >= 52:
            m = masks or (0, 0, 0, 0)
            info += struct.pack("<IIII", m[0], m[1], m[2], m[3] if len(m) > 3 else 0)[:header - 40]
            info += b"\0" * (header - len(info))
        elif masks is not None:
            extra = struct.pack("<III", *masks[:3])
    offset = 14 + len(info) + len(extra) + len(pal)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + extra + pal + data


def make_bmp():
    # 1 bit, black then white: bits set are white.
    w, h = 13, 5
    idx = pattern(w, h, 2)
    pal = [(0, 0, 0), (255, 255, 255)]
    emit("bmp1_black_white.bmp", bmp_file(w, h, 1, pal, bmp_rows(w, h, 1, idx)),
         [(w, h, "mono", ["pillow", "gdk"], rgba_of(idx, pal))])
    pal = [(255, 255, 255), (0, 0, 0)]
    emit("bmp1_white_black.bmp", bmp_file(w, h, 1, pal, bmp_rows(w, h, 1, idx)),
         [(w, h, "mono", ["pillow", "gdk"], rgba_of(idx, pal))])
    pal = [(255, 0, 0), (0, 0, 255)]
    emit("bmp1_colour.bmp", bmp_file(w, h, 1, pal, bmp_rows(w, h, 1, idx)),
         [(w, h, "indexed8", ["pillow", "gdk"], rgba_of(idx, pal))])

    w, h = 7, 6
    pal = colours(16)
    idx = pattern(w, h, 16)
    emit("bmp4.bmp", bmp_file(w, h, 4, pal, bmp_rows(w, h, 4, idx)),
         [(w, h, "rgb", ["pillow", "gdk"], rgba_of(idx, pal))])

    w, h = 10, 4
    pal = colours(256, 3)
    idx = pattern(w, h, 256)
    emit("bmp8.bmp", bmp_file(w, h, 8, pal, bmp_rows(w, h, 8, idx)),
         [(w, h, "rgb", ["pillow", "gdk"], rgba_of(idx, pal))])
    pal = grays(256)
    emit("bmp8_gray.bmp", bmp_file(w, h, 8, pal, bmp_rows(w, h, 8, idx)),
         [(w, h, "gray", ["pillow", "gdk"], rgba_of(idx, pal))])
    pal = colours(256, 5)
    idx = pattern(w, h, 20)
    emit("bmp_os2.bmp", bmp_file(w, h, 8, pal, bmp_rows(w, h, 8, idx), header=12, palette_entry=3),
         [(w, h, "rgb", ["pillow", "gdk"], rgba_of(idx, pal))])

    # RLE8: runs, absolute runs of odd length (with their pad byte) and of
    # even length, end of line, end of bitmap.
    w, h = 12, 3
    pal = colours(8, 9)
    rows = [[3] * 5 + [1, 2, 4] + [6] * 4, [7, 7, 1, 2, 3, 4, 5, 5, 5, 5, 5, 0], [1, 1, 2, 2] + [7] * 8]
    code = bytes((5, 3, 0, 3, 1, 2, 4, 0, 4, 6, 0, 0))
    code += bytes((2, 7, 0, 4, 1, 2, 3, 4, 5, 5, 1, 0, 0, 0))
    code += bytes((0, 4, 1, 1, 2, 2, 8, 7, 0, 1))
    idx = [v for row in rows[::-1] for v in row]
    emit("bmp8_rle.bmp", bmp_file(w, h, 8, pal, [code], compression=1),
         [(w, h, "rgb", ["pillow", "gdk"], rgba_of(idx, pal))])
    # A delta code: the pixels it passes over are left undefined (alpha 0
    # here: not compared).
    w, h = 8, 3
    code = bytes((2, 7, 0, 2, 3, 1, 3, 5, 0, 0, 8, 4, 0, 1))
    grid = [[None] * w for _ in range(h)]  # rows bottom up as coded
    grid[0][0] = grid[0][1] = 7
    for x in range(5, 8):
        grid[1][x] = 5
    grid[2] = [4] * 8
    rgba = bytearray()
    for row in grid[::-1]:
        for v in row:
            rgba += bytes(pal[v]) + b"\xff" if v is not None else bytes(4)
    emit("bmp8_rle_delta.bmp", bmp_file(w, h, 8, pal, [code], compression=1), [(w, h, "rgb", ["gdk"], rgba)])

    # RLE4: alternating nibbles, an absolute run of 5 (3 bytes + pad).
    w, h = 9, 2
    pal = colours(16, 11)
    code = bytes((9, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 4, 0xEE, 0, 1))
    bottom = [1, 2, 1, 2, 1, 2, 1, 2, 1]
    top = [3, 4, 5, 6, 7, 14, 14, 14, 14]
    idx = top + bottom
    # (Pillow reads an odd absolute run one pixel short.)
    emit("bmp4_rle.bmp", bmp_file(w, h, 4, pal, [code], compression=2),
         [(w, h, "rgb", ["gdk"], rgba_of(idx, pal))])

    def colour_pixels(w, h):
        px = []
        for y in range(h):
            for x in range(w):
                px.append(((x * 40 + y * 3) & 255, (y * 50 + x) & 255, (x * y * 7) & 255))
        return px

    # 16 bits 5-5-5 and 5-6-5; every channel value is exact at 5 or 6 bits.
    w, h = 6, 3
    px = colour_pixels(w, h)
    rgba = bytearray()
    packed = []
    for r, g, b in px:
        r5, g5, b5 = r >> 3, g >> 3, b >> 3
        packed.append(struct.pack("<H", (r5 << 10) | (g5 << 5) | b5))
        rgba += bytes((r5 * 255 // 31, g5 * 255 // 31, b5 * 255 // 31, 255))
    emit("bmp16_555.bmp", bmp_file(w, h, 16, [], bmp_rows(w, h, 16, packed)),
         [(w, h, "rgb", ["pillow"], rgba)])
    rgba = bytearray()
    packed = []
    for r, g, b in px:
        r5, g6, b5 = r >> 3, g >> 2, b >> 3
        packed.append(struct.pack("<H", (r5 << 11) | (g6 << 5) | b5))
        rgba += bytes((r5 * 255 // 31, g6 * 255 // 63, b5 * 255 // 31, 255))
    masks = (0xF800, 0x07E0, 0x001F)
    emit("bmp16_565_v3.bmp", bmp_file(w, h, 16, [], bmp_rows(w, h, 16, packed), compression=3, masks=masks),
         [(w, h, "rgb", ["pillow"], rgba)])
    emit("bmp16_565_v5.bmp", bmp_file(w, h, 16, [], bmp_rows(w, h, 16, packed), compression=3, header=124,
                                      masks=masks),
         [(w, h, "rgb", ["pillow"], rgba)])

    w, h = 5, 4
    px = colour_pixels(w, h)
    rgba = b"".join(bytes((r, g, b, 255)) for r, g, b in px)
    packed = [bytes((b, g, r)) for r, g, b in px]
    emit("bmp24.bmp", bmp_file(w, h, 24, [], bmp_rows(w, h, 24, packed)),
         [(w, h, "rgb", ["pillow", "gdk"], rgba)])
    emit("bmp24_top_down.bmp", bmp_file(w, h, 24, [], bmp_rows(w, h, 24, packed), top_down=True),
         [(w, h, "rgb", ["pillow", "gdk"], rgba)])
    packed = [bytes((b, g, r, 255)) for r, g, b in px]
    emit("bmp32.bmp", bmp_file(w, h, 32, [], bmp_rows(w, h, 32, packed)),
         [(w, h, "rgb", ["pillow", "gdk"], rgba)])
    # 32 bits with masks in a V5 header (with an alpha mask, all opaque).
    emit("bmp32_v5.bmp", bmp_file(w, h, 32, [], bmp_rows(w, h, 32, packed), compression=3, header=124,
                                  masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)),
         [(w, h, "rgb", ["pillow", "gdk"], rgba)])


# --- PNG ----------------------------------------------------------------------


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png_pack(samples, depth):
    """samples: ints of one row; packs them big-endian at the depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out = bytearray()
    acc = nbits = 0
    for s in samples:
        acc = (acc << depth) | s
        nbits += depth
        if nbits == 8:
            out.append(acc)
            acc = nbits = 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def png_file(w, h, depth, colour_type, pixels, palette=None, trns=None, interlace=False, phys=None):
    """pixels: per pixel a tuple of samples."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]

    def scan(xs, ys):
        raw = bytearray()
        for n, y in enumerate(ys):
            samples = [s for x in xs for s in pixels[y * w + x]]
            line = png_pack(samples, depth)
            filt = n % 3  # none, sub and up filters take turns
            bpp = max(1, channels * depth // 8)
            prev = raw_prev[0] if filt == 2 and raw_prev[0] is not None else bytes(len(line))
            if filt == 1:
                line = bytes((line[i] - (line[i - bpp] if i >= bpp else 0)) & 255 for i in range(len(line)))
            elif filt == 2:
                line = bytes((line[i] - prev[i]) & 255 for i in range(len(line)))
            raw_prev[0] = png_pack(samples, depth)
            raw += bytes((filt,)) + line
        return raw

    raw_prev = [None]
    if interlace:
        data = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, w, dx))
            ys = list(range(y0, h, dy))
            if xs and ys:
                raw_prev[0] = None
                data += scan(xs, ys)
    else:
        data = scan(list(range(w)), list(range(h)))
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 1 if interlace else 0))
    if phys:
        out += png_chunk(b"pHYs", struct.pack(">IIB", phys, phys, 1))
    if palette:
        out += png_chunk(b"PLTE", b"".join(bytes(c[:3]) for c in palette))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(bytes(data), 9))
    out += png_chunk(b"IEND", b"")
    return out


def make_png():
    w, h = 11, 9
    for depth in (1, 2, 4, 8, 16):
        for key in (None, 1):
            for interlace in (False, True):
                if key and interlace and depth != 2:
                    continue
                levels = 1 << min(depth, 8)
                idx = pattern(w, h, levels, depth)
                scale = 255 // (levels - 1)
                px = [((v * 257) if depth == 16 else v,) for v in idx]
                trns = None
                transparent = None
                if key:
                    transparent = 1
                    trns = struct.pack(">H", 257 if depth == 16 else 1)
                rgba = bytearray()
                for v in idx:
                    g = v * scale
                    rgba += bytes((g, g, g, 0 if v == transparent else 255))
                kind = "mono" if depth == 1 else "gray"
                # Pillow clips 16-bit gray and keeps a key below 8 bits
                # unscaled.
                oracles = ["gdk"] if depth == 16 or (key and depth < 8) else ["pillow", "gdk"]
                name = "png_gray%d%s%s.png" % (depth, "_trns" if key else "", "_adam7" if interlace else "")
                emit(name, png_file(w, h, depth, 0, px, trns=trns, interlace=interlace), [(w, h, kind, oracles, rgba)])

    def rgb_pixels(seed):
        pal = colours(12, seed)
        idx = pattern(w, h, 12, seed)
        return [pal[i] for i in idx]

    for depth in (8, 16):
        for key in (False, True):
            for interlace in (False, True):
                if key and interlace:
                    continue
                px = rgb_pixels(depth + key)
                key_colour = px[3] if key else None
                rgba = b"".join(bytes(p) + bytes((0 if p == key_colour else 255,)) for p in px)
                samples = [tuple(c * 257 for c in p) if depth == 16 else p for p in px]
                trns = None
                if key:
                    trns = struct.pack(">HHH", *(c * 257 if depth == 16 else c for c in key_colour))
                # A 16-bit key is kept only as alpha, which the reader
                # gives only when asked (its own test).
                name = "png_rgb%d%s%s.png" % (depth, "_trns" if key else "", "_adam7" if interlace else "")
                emit(name, png_file(w, h, depth, 2, samples, trns=trns, interlace=interlace),
                     [(w, h, "rgb", ["pillow", "gdk"], rgba)])

    for depth in (1, 2, 4, 8):
        n = 1 << depth
        pal = colours(n, depth + 20)
        idx = pattern(w, h, n, depth + 30)
        for variant in ("", "_trns0", "_alpha", "_adam7"):
            trns = None
            transparent = None
            rgba = bytearray()
            if variant == "_trns0":
                trns = bytes((0,))
                transparent = 0
            if variant == "_alpha":
                trns = bytes((0, 128, 255, 64))[:n]
            for i in idx:
                a = 255
                if variant == "_trns0" and i == 0:
                    a = 0
                if variant == "_alpha" and i < len(trns):
                    a = trns[i]
                rgba += bytes(pal[i]) + bytes((a,))
            name = "png_palette%d%s.png" % (depth, variant)
            emit(name, png_file(w, h, depth, 3, [(i,) for i in idx], palette=pal, trns=trns,
                                interlace=variant == "_adam7"),
                 [(w, h, "rgb", ["pillow", "gdk"], rgba)])

    for depth in (8, 16):
        for colour_type in (4, 6):
            for interlace in (False, True):
                if depth == 16 and interlace:
                    continue
                px = rgb_pixels(colour_type + depth)
                alpha = pattern(w, h, 4, 9)
                rgba = bytearray()
                samples = []
                for (r, g, b), a4 in zip(px, alpha):
                    a = (0, 90, 200, 255)[a4]
                    if colour_type == 4:
                        r = g = b = (r + g + b) // 3
                        s = (r, a)
                    else:
                        s = (r, g, b, a)
                    rgba += bytes((r, g, b, a))
                    samples.append(tuple(c * 257 for c in s) if depth == 16 else s)
                name = "png_%s%d%s.png" % ("gray_alpha" if colour_type == 4 else "rgba", depth,
                                           "_adam7" if interlace else "")
                emit(name, png_file(w, h, depth, colour_type, samples, interlace=interlace, phys=11811),
                     [(w, h, "gray" if colour_type == 4 else "rgb", ["pillow", "gdk"], rgba)])


# --- GIF ----------------------------------------------------------------------


def lzw_encode(indices, min_size, clear_when_full=True, clear_at=None):
    """GIF LZW. With clear_when_full off the table stays full and coding goes
    on at 12 bits (a deferred clear). clear_at: extra clear codes before
    those pixel positions."""
    clear = 1 << min_size
    end = clear + 1
    out = []  # (code, size)
    table = {}
    size = min_size + 1
    nxt = end + 1

    def reset():
        nonlocal table, size, nxt
        table = {(i,): i for i in range(clear)}
        size = min_size + 1
        nxt = end + 1

    reset()
    out.append((clear, size))
    s = ()
    for pos, v in enumerate(indices):
        if clear_at and pos in clear_at and s:
            out.append((table[s], size))
            out.append((clear, size))
            reset()
            s = ()
        t = s + (v,)
        if t in table:
            s = t
            continue
        out.append((table[s], size))
        if nxt < 4096:
            table[t] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        elif clear_when_full:
            out.append((clear, size))
            reset()
        s = (v,)
    if s:
        out.append((table[s], size))
    out.append((end, size))
    bits = 0
    nbits = 0
    data = bytearray()
    for code, sz in out:
        bits |= code << nbits
        nbits += sz
        while nbits >= 8:
            data.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 255)
    return bytes(data)


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += bytes((len(chunk),)) + chunk
    return bytes(out) + b"\0"


def gif_table(palette, bits):
    pal = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    return b"".join(bytes(c) for c in pal)


def gif_image(w, h, indices, min_size, local=None, local_bits=0, interlace=False, gce=None, data=None,
              after_end=b""):
    out = b""
    if gce is not None:
        out += b"\x21\xF9\x04" + bytes((gce[0], 0, 0, gce[1])) + b"\0"
    flags = 0x40 if interlace else 0
    if local is not None:
        flags |= 0x80 | (local_bits - 1)
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, flags)
    if local is not None:
        out += gif_table(local, local_bits)
    order = list(range(h))
    if interlace:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
    stream = [indices[y * w + x] for y in order for x in range(w)]
    coded = data if data is not None else lzw_encode(stream, min_size)
    blocks = sub_blocks(coded)
    out += bytes((min_size,)) + blocks[:-1] + after_end + b"\0"
    return out


def gif_file(w, h, images, global_palette=None, global_bits=0, version=b"GIF89a"):
    flags = 0
    if global_palette is not None:
        flags = 0x80 | 0x70 | (global_bits - 1)
    out = version + struct.pack("<HHBBB", w, h, flags, 0, 0)
    if global_palette is not None:
        out += gif_table(global_palette, global_bits)
    return out + b"".join(images) + b"\x3B"


def make_gif():
    w, h = 11, 7
    pal8 = colours(8, 40)
    idx = pattern(w, h, 8, 41)
    emit("gif_global.gif", gif_file(w, h, [gif_image(w, h, idx, 3)], pal8, 3),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8))])
    emit("gif_local.gif", gif_file(w, h, [gif_image(w, h, idx, 3, local=pal8, local_bits=3)]),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8))])
    h10 = 10
    idx10 = pattern(w, h10, 8, 42)
    emit("gif_interlaced.gif", gif_file(w, h10, [gif_image(w, h10, idx10, 3, interlace=True)], pal8, 3),
         [(w, h10, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx10, pal8))])

    # Transparency: index 3 of the global table; of a local table; and an
    # extension that must not reach the second image.
    emit("gif_transparent_global.gif", gif_file(w, h, [gif_image(w, h, idx, 3, gce=(1, 3))], pal8, 3),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8, 3))])
    emit("gif_transparent_local.gif",
         gif_file(w, h, [gif_image(w, h, idx, 3, local=pal8, local_bits=3, gce=(1, 3))]),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8, 3))])
    idx2 = pattern(w, h, 8, 43)
    emit("gif_transparent_once.gif",
         gif_file(w, h, [gif_image(w, h, idx, 3, gce=(1, 3)), gif_image(w, h, idx2, 3)], pal8, 3),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8, 3)),
          (w, h, "indexed8", ["pillow", "giflib"], rgba_of(idx2, pal8))])
    # The palette holds pure green and the gray 0: the key must be neither.
    green = [(0, 255, 0), (0, 0, 0), (200, 10, 10), (30, 30, 200)]
    idx4 = pattern(w, h, 4, 44)
    emit("gif_transparent_green.gif", gif_file(w, h, [gif_image(w, h, idx4, 2, gce=(1, 2))], green, 2),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx4, green, 2))])

    # Three images, the second with a local table; each its own size.
    pal4 = colours(4, 45)
    a = pattern(w, h, 8, 46)
    b = pattern(5, 3, 4, 47)
    c = pattern(w, h, 8, 48)
    emit("gif_pages.gif",
         gif_file(w, h, [gif_image(w, h, a, 3), gif_image(5, 3, b, 2, local=pal4, local_bits=2),
                         gif_image(w, h, c, 3)], pal8, 3),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(a, pal8)),
          (5, 3, "indexed8", ["giflib"], rgba_of(b, pal4)),
          (w, h, "indexed8", ["pillow", "giflib"], rgba_of(c, pal8))])

    bw = [(0, 0, 0), (255, 255, 255)]
    idx = pattern(w, h, 2, 49)
    emit("gif_black_white.gif", gif_file(w, h, [gif_image(w, h, idx, 2)], bw, 1),
         [(w, h, "mono", ["pillow", "gdk", "giflib"], rgba_of(idx, bw))])
    gray = grays(16)
    idx = pattern(w, h, 16, 50)
    emit("gif_gray.gif", gif_file(w, h, [gif_image(w, h, idx, 4)], gray, 4),
         [(w, h, "gray", ["pillow", "gdk", "giflib"], rgba_of(idx, gray))])

    # A deferred clear: noise fills the table and coding goes on at 12 bits
    # without a clear code.
    dw, dh = 120, 80
    pal256 = colours(256, 51)
    state = 99
    noise = []
    for _ in range(dw * dh):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append((state >> 16) & 255)
    data = lzw_encode(noise, 8, clear_when_full=False)
    emit("gif_deferred_clear.gif", gif_file(dw, dh, [gif_image(dw, dh, noise, 8, data=data)], pal256, 8),
         [(dw, dh, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(noise, pal256))])

    # Sub-blocks after the end code, whose bytes look like introducers, and
    # a clear code in the middle of the data.
    idx = pattern(w, h, 8, 52)
    junk = b"\x05\x2C\x21\x3B\x2C\x00"
    emit("gif_trailing_blocks.gif",
         gif_file(w, h, [gif_image(w, h, idx, 3, data=lzw_encode(idx, 3, clear_at={30}), after_end=junk),
                         gif_image(w, h, idx, 3)], pal8, 3),
         [(w, h, "indexed8", ["pillow", "gdk", "giflib"], rgba_of(idx, pal8)),
          (w, h, "indexed8", ["pillow", "giflib"], rgba_of(idx, pal8))])


# --- PCX and DCX --------------------------------------------------------------


def pcx_runs(data, cross=False):
    """Run-length codes; runs never pass the data given."""
    out = bytearray()
    i = 0
    while i < len(data):
        v = data[i]
        n = 1
        while n < 63 and i + n < len(data) and data[i + n] == v:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes((0xC0 | n, v))
        else:
            out.append(v)
        i += n
    return bytes(out)


def pcx_file(w, h, bits, planes, bytes_per_line, lines, palette16=b"", trailing=None, palette_info=1,
             cross_planes=False):
    head = bytearray(128)
    head[0] = 10
    head[1] = 5
    head[2] = 1
    head[3] = bits
    struct.pack_into("<HHHHHH", head, 4, 0, 0, w - 1, h - 1, 72, 72)
    head[16:16 + len(palette16)] = palette16
    head[65] = planes
    struct.pack_into("<HH", head, 66, bytes_per_line, palette_info)
    body = bytearray()
    for planes_of_line in lines:
        if cross_planes:
            body += pcx_runs(b"".join(planes_of_line))
        else:
            for plane in planes_of_line:
                body += pcx_runs(plane)
    out = bytes(head) + bytes(body)
    if trailing is not None:
        out += b"\x0C" + b"".join(bytes(c) for c in trailing) + b"\0" * (768 - 3 * len(trailing))
    return out


def make_pcx():
    pages = []
    # 1 bit, an odd width and an even line size: a set bit is white.
    w, h = 13, 5
    idx = pattern(w, h, 2, 60)
    lines = []
    for y in range(h):
        row = bytearray(2)
        for x in range(w):
            if idx[y * w + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        lines.append([bytes(row)])
    pal = [(0, 0, 0), (255, 255, 255)]
    data = pcx_file(w, h, 1, 1, 2, lines)
    page_mono = (w, h, "mono", ["pillow"], rgba_of(idx, pal))
    emit("pcx_mono.pcx", data, [page_mono])
    pages.append((data, page_mono))

    # 8 bits with the palette after the marker 12; bytes of 192 and more
    # go out as runs of 1. (Pillow looks for the palette at the end of the
    # whole file, so in the DCX this page comes last.)
    w, h = 9, 4
    pal = colours(256, 61)
    idx = [(v * 37) % 256 for v in pattern(w, h, 256, 62)]
    lines = [[bytes(idx[y * w:(y + 1) * w]) + b"\0"] for y in range(h)]
    data = pcx_file(w, h, 8, 1, w + 1, lines, trailing=pal)
    page_p8 = (w, h, "indexed8", ["pillow"], rgba_of(idx, pal))
    emit("pcx_palette.pcx", data, [page_p8])
    last = (data, page_p8)

    # 8 bits without a palette, marked gray: the gray ramp. (Pillow needs
    # a file of 769 bytes or more.)
    w, h = 40, 24
    ramp = [(i, i, i) for i in range(256)]
    idx = [(v * 37) % 256 for v in pattern(w, h, 256, 65)]
    lines = [[bytes(idx[y * w:(y + 1) * w])] for y in range(h)]
    data = pcx_file(w, h, 8, 1, w, lines, palette_info=2)
    emit("pcx_gray.pcx", data, [(w, h, "indexed8", ["pillow"], rgba_of(idx, ramp))])

    # 4 bits on one plane, with a trailing 256-entry palette.
    w4, h4 = 7, 3
    pal16 = colours(16, 63)
    idx4 = pattern(w4, h4, 16, 64)
    lines = []
    for y in range(h4):
        row = bytearray(4)
        for x in range(w4):
            row[x // 2] |= idx4[y * w4 + x] << (4 if x % 2 == 0 else 0)
        lines.append([bytes(row)])
    emit("pcx_4bit.pcx", pcx_file(w4, h4, 4, 1, 4, lines, trailing=pal16),
         [(w4, h4, "indexed8", [], rgba_of(idx4, pal16 + [(0, 0, 0)] * 240))])

    # 24 bits as three planes; runs cross from one plane into the next.
    w, h = 10, 4
    px = [((x * 30) & 255, y * 9 + x if x < 8 else 200, 200) for y in range(h) for x in range(w)]
    lines = []
    for y in range(h):
        row = px[y * w:(y + 1) * w]
        lines.append([bytes(p[k] for p in row) for k in range(3)])
    rgba = b"".join(bytes(p) + b"\xff" for p in px)
    data = pcx_file(w, h, 8, 3, w, lines, cross_planes=True)
    page_rgb = (w, h, "rgb", ["pillow"], rgba)
    emit("pcx_rgb.pcx", data, [page_rgb])
    pages.append((data, page_rgb))
    pages.append(last)

    # DCX: the three pages behind a table of offsets. (Pillow reads the
    # pixels of an 8-bit palette page of a DCX from offset 128 of the whole
    # file, so it is no oracle of that page.)
    pages[-1] = (last[0], (*page_p8[:3], [], page_p8[4]))
    table = bytearray(4 + 4 * 1024)
    struct.pack_into("<I", table, 0, 0x3ADE68B1)
    body = bytearray()
    for n, (data, _) in enumerate(pages):
        struct.pack_into("<I", table, 4 + 4 * n, len(table) + len(body))
        body += data
    emit("dcx_pages.dcx", bytes(table) + bytes(body), [page for _, page in pages])


def main():
    global OUT
    OUT = sys.argv[1]
    os.makedirs(OUT, exist_ok=True)
    make_bmp()
    make_png()
    make_gif()
    make_pcx()
    with open(os.path.join(OUT, "manifest.txt"), "w") as f:
        f.write("\n".join(MANIFEST) + "\n")


if __name__ == "__main__":
    main()
