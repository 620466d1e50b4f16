"""Pillow as an outside oracle for the raster library's tests.

    pillow_oracle.py OPERATION MODE WIDTH HEIGHT INPUT OUTPUT [ARGUMENTS...]

Reads raw pixels of MODE ("RGB", "L", "1" with 1 black, or "P" with a
768-byte palette file as the first argument), applies OPERATION and writes
the raw pixels of the result to OUTPUT:

    transpose NAME          ROTATE_90, ROTATE_180, ROTATE_270,
                            FLIP_LEFT_RIGHT or FLIP_TOP_BOTTOM
    flatten R G B R G B     pixels of the first colour over the second
    to_rgb                  the image as RGB
    resize W H FILTER       BOX or NEAREST
    resize_grey W H         as grey levels, BOX
"""
import sys

from PIL import Image


def load(mode, size, data, args):
    if mode == "1":
        return Image.frombytes("1", size, data, "raw", "1;I"), args
    image = Image.frombytes(mode, size, data)
    if mode == "P":
        with open(args[0], "rb") as palette:
            image.putpalette(palette.read(), "RGB")
        args = args[1:]
    return image, args


def main(argv):
    operation, mode, width, height, source, target = argv[:6]
    args = argv[6:]
    size = (int(width), int(height))
    with open(source, "rb") as f:
        image, args = load(mode, size, f.read(), args)
    if operation == "transpose":
        result = image.transpose(getattr(Image.Transpose, args[0]))
    elif operation == "flatten":
        key = tuple(int(v) for v in args[0:3])
        background = tuple(int(v) for v in args[3:6]) + (255,)
        image.info["transparency"] = key
        layer = image.convert("RGBA")
        result = Image.alpha_composite(Image.new("RGBA", size, background), layer).convert("RGB")
    elif operation == "to_rgb":
        result = image.convert("RGB")
    elif operation == "resize":
        filters = {"BOX": Image.Resampling.BOX, "NEAREST": Image.Resampling.NEAREST}
        result = image.resize((int(args[0]), int(args[1])), filters[args[2]])
    elif operation == "resize_grey":
        result = image.convert("L").resize((int(args[0]), int(args[1])), Image.Resampling.BOX)
    else:
        sys.exit("unknown operation " + operation)
    with open(target, "wb") as f:
        f.write(result.tobytes())


if __name__ == "__main__":
    main(sys.argv[1:])
