#!/usr/bin/python3
"""Makes the raster pictures of images.oxa: one picture, 240 x 160 pixels at
144 dots per inch (120 x 80 points), in PNG, JPEG, TIFF and GIF. Four
coloured quarters (red top left, green top right, blue bottom left, yellow
bottom right) inside a black frame show place, size and orientation."""
from PIL import Image, ImageDraw

W, H = 240, 160
img = Image.new("RGB", (W, H), "white")
d = ImageDraw.Draw(img)
d.rectangle([0, 0, W // 2 - 1, H // 2 - 1], fill=(220, 30, 30))
d.rectangle([W // 2, 0, W - 1, H // 2 - 1], fill=(30, 170, 60))
d.rectangle([0, H // 2, W // 2 - 1, H - 1], fill=(40, 60, 220))
d.rectangle([W // 2, H // 2, W - 1, H - 1], fill=(240, 210, 20))
d.rectangle([0, 0, W - 1, H - 1], outline=(0, 0, 0), width=4)
d.ellipse([W // 2 - 30, H // 2 - 30, W // 2 + 30, H // 2 + 30], fill="white", outline="black", width=3)
img.save("picture.png", dpi=(144, 144))
img.save("picture.jpg", dpi=(144, 144), quality=90)
img.save("picture.tif", dpi=(144, 144), compression="tiff_lzw")
img.convert("P", palette=Image.ADAPTIVE, colors=16).save("picture.gif")


# --- metafiles, written record by record --------------------------------------
import struct


def emf_record(kind, payload):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def make_emf():
    # Reference device 1024 x 768 pixels on 320 x 240 mm: 3.2 pixels per mm.
    # The frame is 42.33 x 28.22 mm (120 x 80 points), 0 .. 135 x 90 pixels.
    records = []
    records.append(emf_record(17, struct.pack("<I", 1)))  # SETMAPMODE MM_TEXT
    records.append(emf_record(39, struct.pack("<IIII", 1, 0, 0xDC3C28, 0)))  # brush 1: blue (0x00BBGGRR)
    records.append(emf_record(37, struct.pack("<I", 1)))  # select brush
    records.append(emf_record(38, struct.pack("<IIiiI", 2, 0, 3, 0, 0x000000)))  # pen 2: black, 3 px
    records.append(emf_record(37, struct.pack("<I", 2)))
    records.append(emf_record(43, struct.pack("<iiii", 2, 2, 133, 88)))  # RECTANGLE
    records.append(emf_record(39, struct.pack("<IIII", 3, 0, 0x2020E0, 0)))  # brush 3: red
    records.append(emf_record(37, struct.pack("<I", 3)))
    records.append(emf_record(42, struct.pack("<iiii", 10, 10, 70, 70)))  # ELLIPSE
    pts = [(80, 80), (125, 80), (102, 20)]
    records.append(emf_record(39, struct.pack("<IIII", 4, 0, 0x30B030, 0)))  # brush 4: green
    records.append(emf_record(37, struct.pack("<I", 4)))
    records.append(emf_record(86, struct.pack("<iiiiI", 80, 20, 125, 80, len(pts))
                              + b"".join(struct.pack("<hh", *p) for p in pts)))  # POLYGON16
    face = "Liberation Sans".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<iiiiiBBBBBBBB", -20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face
    records.append(emf_record(82, struct.pack("<I", 5) + logfont + b"\0" * (320 - 92)))  # font 5
    records.append(emf_record(37, struct.pack("<I", 5)))
    records.append(emf_record(24, struct.pack("<I", 0xFFFFFF)))  # white text
    records.append(emf_record(18, struct.pack("<I", 1)))  # TRANSPARENT
    text = "EMF".encode("utf-16-le")
    off_string = 8 + 16 + 4 + 8 + 8 + 4 + 4 + 4 + 16 + 4
    payload = struct.pack("<iiiiIff", 0, 0, 0, 0, 1, 1.0, 1.0)
    payload += struct.pack("<iiIIIiiiiI", 20, 30, 3, off_string, 0, 0, 0, 0, 0, 0) + text + b"\0\0"
    records.append(emf_record(84, payload))
    records.append(emf_record(14, struct.pack("<III", 0, 16, 20)))  # EOF
    body = b"".join(records)
    header_size = 88
    total = header_size + len(body)
    header = struct.pack("<II", 1, header_size)
    header += struct.pack("<iiii", 0, 0, 135, 90)  # bounds
    header += struct.pack("<iiii", 0, 0, 4233, 2822)  # frame
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, total, len(records) + 1, 6, 0, 0, 0, 0)
    header += struct.pack("<iiii", 1024, 768, 320, 240)
    assert len(header) == header_size
    return header + body


def wmf_record(function, *words, raw=b""):
    payload = struct.pack("<%dh" % len(words), *words) + raw
    if len(payload) % 2:
        payload += b"\0"
    return struct.pack("<IH", 3 + len(payload) // 2, function) + payload


def make_wmf():
    records = [
        wmf_record(0x020B, 0, 0),  # SETWINDOWORG y, x
        wmf_record(0x020C, 800, 1200),  # SETWINDOWEXT y, x
        wmf_record(0x02FC, raw=struct.pack("<HIH", 0, 0x20D0F0, 0)),  # brush 0: yellow
        wmf_record(0x012D, 0),
        wmf_record(0x02FA, raw=struct.pack("<HhhI", 0, 20, 0, 0x000000)),  # pen 1: black
        wmf_record(0x012D, 1),
        wmf_record(0x041B, 790, 1190, 10, 10),  # RECTANGLE b, r, t, l
        wmf_record(0x02FC, raw=struct.pack("<HIH", 0, 0x904010, 0)),  # brush 2: dark blue
        wmf_record(0x012D, 2),
        wmf_record(0x0418, 700, 700, 100, 100),  # ELLIPSE
        wmf_record(0x02FC, raw=struct.pack("<HIH", 2, 0x0000C0, 3)),  # brush 3: red hatch
        wmf_record(0x012D, 3),
        wmf_record(0x0324, 3, 800, 700, 1150, 700, 975, 150),  # POLYGON
        wmf_record(0x02FB, raw=struct.pack("<hhhhhBBBBBBBB", -160, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0)
                   + b"Liberation Sans\0"),  # font 4
        wmf_record(0x012D, 4),
        wmf_record(0x0209, raw=struct.pack("<I", 0xFFFFFF)),
        wmf_record(0x0102, 1),
        wmf_record(0x0521, 3, raw=b"WMF\0" + struct.pack("<hh", 250, 220)),  # TEXTOUT
        wmf_record(0x0000),
    ]
    body = b"".join(records)
    size_words = (18 + len(body)) // 2
    std_header = struct.pack("<HHHIHIH", 1, 9, 0x300, size_words, 5, 100, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1200, 800, 720, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack_from("<H", placeable, i)[0]
    return placeable + struct.pack("<H", checksum) + std_header + body


with open("drawing.emf", "wb") as f:
    f.write(make_emf())
with open("drawing.wmf", "wb") as f:
    f.write(make_wmf())


# --- EPS: one plain, one behind the DOS header with a TIFF preview -----------
import io

EPS_BODY = """%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 120 80
%%Pages: 1
%%EndComments
0.55 0.2 0.6 setrgbcolor
0 0 120 80 rectfill
1 1 1 setrgbcolor
60 40 28 0 360 arc fill
0 0.6 0.3 setrgbcolor
10 10 20 20 rectfill
/Helvetica-Bold findfont 14 scalefont setfont
0 0 0 setrgbcolor
44 35 moveto (TEXT) show
showpage
%%EOF
"""


def make_eps_with_preview():
    ps = EPS_BODY.replace("TEXT", "EPS").encode("ascii")
    preview = Image.new("RGB", (120, 80), (140, 50, 150))
    pd = ImageDraw.Draw(preview)
    pd.ellipse([32, 12, 88, 68], fill="white")
    pd.rectangle([10, 50, 30, 70], fill=(0, 150, 80))
    buffer = io.BytesIO()
    preview.save(buffer, "TIFF")
    tiff = buffer.getvalue()
    header = struct.pack("<IIIIIII", 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps), len(tiff)) + b"\xff\xff"
    return header + ps + tiff


with open("preview.eps", "wb") as f:
    f.write(make_eps_with_preview())
with open("plain.eps", "wb") as f:
    f.write(EPS_BODY.replace("TEXT", "PS").encode("ascii"))
