"""Outside decoders for the raster format tests: Pillow (Debian's
python3-pil) and gdk-pixbuf (through python3-gi).

    format_oracle.py OUTDIR FILE...

Decodes every file with each library that reads it and writes the pixels
as OUTDIR/BASENAME.DECODER.PAGE.rgba (red, green, blue, alpha, rows top
down); prints a line a decoded page,

    BASENAME DECODER PAGE WIDTH HEIGHT

and "BASENAME DECODER error TEXT" for a file a library refuses. Pillow
gives every frame (GIF frames as it composes them on the logical screen),
gdk-pixbuf the first. CMYK pages also come as Pillow's own CMYK values
(decoder "pillow-cmyk": cyan, magenta, yellow, black). A FILE written as
"pillow:PATH" is read by Pillow alone (gdk-pixbuf dies on some files).
"""
import os
import sys
import warnings

from PIL import Image

try:
    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
except (ImportError, ValueError):
    GdkPixbuf = None


def write(out, name, decoder, page, width, height, data):
    with open(os.path.join(out, "%s.%s.%d.rgba" % (name, decoder, page)), "wb") as f:
        f.write(data)
    print(name, decoder, page, width, height)


def pillow(out, path, name):
    try:
        with Image.open(path) as image:
            pages = getattr(image, "n_frames", 1)
        for page in range(pages):
            # Each page from a fresh image: Pillow mixes up the modes of
            # DCX pages read one after another.
            with Image.open(path) as image:
                image.seek(page)
                if image.mode == "CMYK":
                    write(out, name, "pillow-cmyk", page, image.width, image.height, image.tobytes())
                rgba = image.convert("RGBA")
                write(out, name, "pillow", page, rgba.width, rgba.height, rgba.tobytes())
    except Exception as e:  # any refusal is an answer to report
        print(name, "pillow", "error", str(e).replace("\n", " "))


def gdk(out, path, name):
    if GdkPixbuf is None:
        return
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    except Exception as e:
        print(name, "gdk", "error", str(e).replace("\n", " "))
        return
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    pixels = pixbuf.get_pixels()
    rows = b"".join(pixels[y * stride:y * stride + 4 * width] for y in range(height))
    write(out, name, "gdk", 0, width, height, rows)


def main(argv):
    warnings.simplefilter("ignore")
    out = argv[0]
    for path in argv[1:]:
        alone = path.startswith("pillow:")
        path = path[len("pillow:"):] if alone else path
        name = os.path.basename(path)
        pillow(out, path, name)
        if not alone:
            gdk(out, path, name)


if __name__ == "__main__":
    main(sys.argv[1:])
