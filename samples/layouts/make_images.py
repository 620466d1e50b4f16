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
