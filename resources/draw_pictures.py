#!/usr/bin/env python3
"""Draws Slatewick's pictures and icons into resources/pictures and resources/icons.

Python 3 standard library only. The PNG files it writes are committed, so building Slatewick does
not need this script; run it again after changing a drawing:

    python3 resources/draw_pictures.py
    python3 resources/draw_pictures.py --palettes   # only the kept palettes, from the PNG files

Every picture is drawn from shapes in its own logical pixels and written at scale 1 and at scale 2
(name@2x.png), so that it stays sharp on a screen with twice the pixel density. Edges are smoothed
from the signed distance to each shape, so the output is the same on every machine.

Each file is written as lean as its pixels allow, since the program keeps a picture in memory as it
is stored: a palette where 256 colours hold it (one byte a pixel), else red, green and blue, with
alpha only where a pixel needs it. The board's mark is a picture of its own, drawn over the
background at BOARD_MARK: together they hold more colours than a palette does.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def rgb(hex_colour):
    value = int(hex_colour.lstrip("#"), 16)
    return ((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


# Shapes: each is a signed distance in logical pixels (negative inside) and a bounding box.

def rounded_rect(left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return distance, (left, top, right, bottom)


def outline(shape, width):
    """The band of the given width along the inside of a shape's edge."""
    distance, box = shape
    return (lambda x, y: abs(distance(x, y) + width / 2) - width / 2), box


def band(top_curve, bottom_curve, left, right, low, high):
    """The area between two curves y = f(x), for x in [left, right]."""

    def distance(x, y):
        return max(top_curve(x) - y, y - bottom_curve(x), left - x, x - right)

    return distance, (left, low, right, high)


class Canvas:
    def __init__(self, width, height, scale):
        self.width, self.height, self.scale = width, height, scale
        self.pw, self.ph = width * scale, height * scale
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * self.pw for _ in range(self.ph)]

    def _blend(self, px, py, colour, alpha):
        if alpha <= 0.0:
            return
        r, g, b, a = self.pixels[py][px]
        out_a = alpha + a * (1 - alpha)
        if out_a <= 0.0:
            return
        keep = a * (1 - alpha)
        self.pixels[py][px] = (
            (colour[0] * alpha + r * keep) / out_a,
            (colour[1] * alpha + g * keep) / out_a,
            (colour[2] * alpha + b * keep) / out_a,
            out_a,
        )

    def fill(self, paint, shape=None, opacity=1.0):
        """Paints paint(x, y) -> (r, g, b) over a shape (the whole canvas without one)."""
        s = self.scale
        if shape is None:
            distance, box = (lambda x, y: -1.0), (0, 0, self.width, self.height)
        else:
            distance, box = shape
        x0, y0 = max(0, int(math.floor(box[0] * s)) - 1), max(0, int(math.floor(box[1] * s)) - 1)
        x1 = min(self.pw, int(math.ceil(box[2] * s)) + 1)
        y1 = min(self.ph, int(math.ceil(box[3] * s)) + 1)
        for py in range(y0, y1):
            y = (py + 0.5) / s
            for px in range(x0, x1):
                x = (px + 0.5) / s
                coverage = clamp(0.5 - distance(x, y) * s)
                if coverage > 0.0:
                    self._blend(px, py, paint(x, y), coverage * opacity)

    def rgba(self):
        """The pixels as 8-bit (r, g, b, a) tuples, row by row."""
        return [[tuple(round(clamp(c) * 255) for c in pixel) for pixel in row]
                for row in self.pixels]

    def png(self):
        """A PNG of every pixel's full colour and alpha, as a Windows icon file takes them."""
        return png_file(self.rgba(), 6)

    def lean_png(self):
        """The same picture in as few bytes a pixel as it allows once read: a palette of at most
        256 colours (one byte), else red, green and blue, with alpha only where a pixel needs it."""
        return lean_png(self.rgba())

    def crop(self, left, top, right, bottom):
        """A canvas of the part between the given logical pixels."""
        s = self.scale
        part = Canvas(right - left, bottom - top, s)
        part.pixels = [row[left * s:right * s] for row in self.pixels[top * s:bottom * s]]
        return part


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_file(pixels, colour_type, palette=None):
    """A PNG of rows of (r, g, b, a): colour type 6 (RGBA), 2 (RGB) or 3 (palette indices)."""
    width, height = len(pixels[0]), len(pixels)
    rows = bytearray()
    extra = b""
    if colour_type == 3:
        index = {colour: i for i, colour in enumerate(palette)}
        for row in pixels:
            rows.append(0)
            rows += bytes(index[pixel] for pixel in row)
        extra = chunk(b"PLTE", b"".join(bytes(colour[:3]) for colour in palette))
        if any(colour[3] != 255 for colour in palette):
            extra += chunk(b"tRNS", bytes(colour[3] for colour in palette))
    else:
        channels = 4 if colour_type == 6 else 3
        for row in pixels:
            rows.append(0)
            for pixel in row:
                rows += bytes(pixel[:channels])
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def lean_png(pixels):
    counts = {}
    for row in pixels:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    if len(counts) <= 256:
        # The most frequent colours first, in a fixed order: the output is the same on every run.
        palette = sorted(counts, key=lambda colour: (-counts[colour], colour))
        return png_file(pixels, 3, palette)
    opaque = all(colour[3] == 255 for colour in counts)
    return png_file(pixels, 2 if opaque else 6)


def solid(colour):
    return lambda x, y: colour


def vertical(top_colour, bottom_colour, top, bottom):
    return lambda x, y: mix(top_colour, bottom_colour, clamp((y - top) / (bottom - top)))


def grain(paint, strength):
    """Adds a faint, fixed texture, like the grain of a stone."""

    def textured(x, y):
        n = math.sin(x * 0.9 + math.sin(y * 0.37) * 3.1) * math.sin(y * 0.53 + math.sin(x * 0.21) * 2.3)
        base = paint(x, y)
        return tuple(clamp(c + n * strength) for c in base)

    return textured


# The colours of the program: pale slate for the board, warm paper for the about window, the dark
# red of the about texts, and one amber key for the text that is on the clipboard.
SLATE_LIGHT = rgb("#eef2f6")
SLATE_PALE = rgb("#dfe6ed")
SLATE_MID = rgb("#b9c6d3")
SLATE = rgb("#5b7083")
SLATE_DARK = rgb("#3b4b5b")
KEY = rgb("#d6dee6")
DISPLAY = rgb("#f7fafc")
AMBER = rgb("#f0ad2e")
PAPER_TOP = rgb("#fcf8f0")
PAPER_BOTTOM = rgb("#f4ecdd")
DARK_RED = rgb("#800000")


def draw_icon(canvas, x=0.0, y=0.0, size=None):
    """A slate with a line for the clipboard at the top and six keys, one of them amber.

    Drawn on a 16-pixel grid so that the 16 and 32 pixel icons fall on whole pixels."""
    k = (size or canvas.width) / 16.0

    def box(left, top, right, bottom, radius):
        return rounded_rect(x + left * k, y + top * k, x + right * k, y + bottom * k, radius * k)

    canvas.fill(vertical(SLATE, SLATE_DARK, y + 1 * k, y + 15 * k), box(1, 1, 15, 15, 2.5))
    if size or canvas.width >= 32:
        canvas.fill(solid(rgb("#8fa2b4")), outline(box(1.65, 1.65, 14.35, 14.35, 1.85), 0.3 * k))
    canvas.fill(solid(DISPLAY), box(3, 3, 13, 5, 0.4))
    for row, top in enumerate((7, 11)):
        for column, left in enumerate((3, 7, 11)):
            colour = AMBER if (row, column) == (0, 0) else KEY
            canvas.fill(solid(colour), box(left, top, left + 2, top + 2, 0.4))


def icon_svg():
    """The same drawing as draw_icon, as a scalable picture for desktops."""
    keys = []
    for row, top in enumerate((7, 11)):
        for column, left in enumerate((3, 7, 11)):
            fill = "#f0ad2e" if (row, column) == (0, 0) else "#d6dee6"
            keys.append(f'  <rect x="{left}" y="{top}" width="2" height="2" rx="0.4" fill="{fill}"/>')
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 16 16">',
        '  <defs>',
        '    <linearGradient id="slate" x1="0" y1="1" x2="0" y2="15" gradientUnits="userSpaceOnUse">',
        '      <stop offset="0" stop-color="#5b7083"/>',
        '      <stop offset="1" stop-color="#3b4b5b"/>',
        '    </linearGradient>',
        '  </defs>',
        '  <rect x="1" y="1" width="14" height="14" rx="2.5" fill="url(#slate)"/>',
        '  <rect x="1.8" y="1.8" width="12.4" height="12.4" rx="1.7" fill="none" stroke="#8fa2b4" stroke-width="0.3"/>',
        '  <rect x="3" y="3" width="10" height="2" rx="0.4" fill="#f7fafc"/>',
        *keys,
        '</svg>',
        '',
    ])


# Where the board's mark sits, in logical pixels (left, top, right, bottom): the program draws it
# over the background from a picture of its own (form1-mark), since the two together hold more
# colours than a palette of 256 does, and each alone fits one.
BOARD_MARK = (14, 12, 48, 46)


def draw_board(canvas, mark=True):
    """The main window's background, 300 x 275: pale slate, calm and light.

    The clipboard line sits at (160, 24, 129, 17) on a light well with a clipboard beside it; the
    nine buttons fill the rows from y 216 down on a slightly deeper tray; between them lie a few
    soft layers of slate."""
    w, h = canvas.width, canvas.height
    canvas.fill(grain(vertical(SLATE_LIGHT, SLATE_PALE, 0, h), 0.006))

    # Soft layers of slate across the middle, lightest at the top.
    layers = [
        (150, 6.0, 0.021, 0.0, rgb("#e3e9ef")),
        (166, 5.0, 0.027, 1.3, rgb("#d9e1e9")),
        (181, 4.0, 0.033, 2.4, rgb("#cfd9e2")),
    ]
    for base, amplitude, frequency, phase, colour in layers:
        def curve(x, base=base, amplitude=amplitude, frequency=frequency, phase=phase):
            return base + amplitude * math.sin(x * frequency + phase) + 2.0 * math.sin(x * 0.011 + phase * 2)
        canvas.fill(solid(colour), band(curve, lambda x: 212.0, -1, w + 1, base - amplitude - 3, 212))

    # The tray beneath the buttons, with a light edge on top.
    canvas.fill(vertical(rgb("#c9d4de"), rgb("#bccad6"), 208, h), rounded_rect(-4, 208, w + 4, h + 4, 3))
    canvas.fill(solid(rgb("#f4f7fa")), rounded_rect(-4, 208, w + 4, 209, 0.5), opacity=0.9)

    # The well for the clipboard line.
    well = rounded_rect(155, 20, 295, 45, 4)
    canvas.fill(solid(rgb("#a9b8c6")), rounded_rect(155, 21, 295, 46, 4), opacity=0.5)
    canvas.fill(solid(DISPLAY), well)
    canvas.fill(solid(SLATE_MID), outline(well, 1))

    # A clipboard beside it: board, paper and clip.
    canvas.fill(vertical(SLATE, SLATE_DARK, 16, 48), rounded_rect(130, 16, 149, 48, 2.5))
    canvas.fill(solid(DISPLAY), rounded_rect(133, 21, 146, 45, 1))
    for line_top in (26, 30, 34, 38):
        right = 143 if line_top != 38 else 139
        canvas.fill(solid(SLATE_MID), rounded_rect(135, line_top, right, line_top + 1.5, 0.75))
    canvas.fill(solid(AMBER), rounded_rect(135.5, 13.5, 143.5, 19.5, 1.5))
    canvas.fill(solid(rgb("#c8891a")), outline(rounded_rect(135.5, 13.5, 143.5, 19.5, 1.5), 0.8))

    # The program's mark in the free corner at the top left: the slate of the icon.
    if mark:
        left, top, right, _ = BOARD_MARK
        draw_icon(canvas, left, top, right - left)


def draw_about(canvas):
    """The about window's background, 279 x 356, of which the window shows 277 x 354.

    Warm paper for the dark red texts, with a thin double frame around the part that shows."""
    w, h = 277, 354
    canvas.fill(grain(vertical(PAPER_TOP, PAPER_BOTTOM, 0, h), 0.005))
    canvas.fill(solid(DARK_RED), outline(rounded_rect(0, 0, w, h, 0.01), 1), opacity=0.85)
    canvas.fill(solid(DARK_RED), outline(rounded_rect(3, 3, w - 3, h - 3, 2), 0.6), opacity=0.35)
    # A quiet rule under the credits and the contact line, above the usage notes.
    canvas.fill(solid(DARK_RED), rounded_rect(8, 84.5, 250, 85.3, 0.4), opacity=0.25)


def draw_strip(canvas):
    """Image1, 15 x 119: a slate bar with the eight keys of the board, the first one amber."""
    canvas.fill(vertical(SLATE, SLATE_DARK, 0, 119), rounded_rect(1, 0.5, 14, 118.5, 3))
    canvas.fill(solid(rgb("#8fa2b4")), outline(rounded_rect(1.5, 1, 13.5, 118, 2.5), 0.5))
    for index in range(8):
        top = 5 + index * 14
        colour = AMBER if index == 0 else KEY
        canvas.fill(solid(colour), rounded_rect(4, top, 11, top + 8, 1.2))


def ico(pngs):
    """A Windows icon file holding the given PNG images, by size."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    directory, data = b"", b""
    for size, png in pngs:
        dimension = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    return header + directory + data


def read_palette_png(path):
    """The width, height, colours (r, g, b, a) and rows of indices of a palette PNG as lean_png()
    writes it (8 bits, no interlace); None for a PNG of another colour type."""
    with open(path, "rb") as png:
        data = png.read()
    position, chunks = 8, {}
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        chunks[kind] = chunks.get(kind, b"") + data[position + 8:position + 8 + length]
        position += 12 + length
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if colour_type != 3 or depth != 8:
        return None
    plte, alphas = chunks[b"PLTE"], chunks.get(b"tRNS", b"")
    colours = [(*plte[i * 3:i * 3 + 3], alphas[i] if i < len(alphas) else 255)
               for i in range(len(plte) // 3)]
    raw, rows, previous = zlib.decompress(chunks[b"IDAT"]), [], bytes(width)
    for y in range(height):
        start = y * (width + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + width])
        for x in range(width):
            left = line[x - 1] if x else 0
            up, corner = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                line[x] = (line[x] + near[2]) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, colours, rows


def kept_palette(path):
    """A palette PNG as the program keeps it in memory, to be drawn from where the program is
    loaded, with no reading or copy: width, height and the number of colours (little-endian 32-bit
    words), the colours as 0xAARRGGBB words, then the rows of indices, each padded to a multiple
    of four bytes. The colours and indices are the PNG's own, as a PNG reader gives them."""
    width, height, colours, rows = read_palette_png(path)
    line = (width + 3) // 4 * 4
    return (struct.pack("<III", width, height, len(colours))
            + b"".join(struct.pack("<I", a << 24 | r << 16 | g << 8 | b)
                       for r, g, b, a in colours)
            + b"".join(row + bytes(line - width) for row in rows))


# The pictures every start shows on an ordinary screen, kept as palettes beside their PNG files
# (name.palette): the board, its mark and the window icon's sizes. The drawings at twice the size
# keep their PNG files alone: kept as palettes beside the others, the pages of theirs next to the
# pages drawn from would be mapped with them, which costs more memory than their reading does on
# the screens that need them.
KEPT = ([os.path.join("pictures", f"{name}.png") for name in ("form1", "form1-mark")]
        + [os.path.join("icons", f"slatewick-{size}.png") for size in (16, 24, 32, 48, 64)])


def keep_palettes():
    for png in KEPT:
        path = os.path.join(HERE, png)
        kept = os.path.splitext(path)[0] + ".palette"
        if read_palette_png(path) is None:
            if os.path.exists(kept):
                os.remove(kept)
            continue
        write(kept, kept_palette(path))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as out:
        out.write(data)


def main():
    if sys.argv[1:] == ["--palettes"]:
        keep_palettes()
        return
    pictures = {
        "form1": (300, 275, draw_board),
        "frmabout": (279, 356, draw_about),
        "image1": (15, 119, draw_strip),
    }
    for name, (width, height, draw) in pictures.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            canvas = Canvas(width, height, scale)
            draw(canvas)
            if name == "form1":
                # The mark as it shows on the board, and the board without it beneath.
                write(os.path.join(HERE, "pictures", f"form1-mark{suffix}.png"),
                      canvas.crop(*BOARD_MARK).lean_png())
                canvas = Canvas(width, height, scale)
                draw_board(canvas, mark=False)
            write(os.path.join(HERE, "pictures", f"{name}{suffix}.png"), canvas.lean_png())

    icons = []
    for size in (16, 24, 32, 48, 64, 128, 256):
        canvas = Canvas(size, size, 1)
        draw_icon(canvas)
        png = canvas.png()
        icons.append((size, png))
        write(os.path.join(HERE, "icons", f"slatewick-{size}.png"), canvas.lean_png())
    write(os.path.join(HERE, "icons", "slatewick.svg"), icon_svg())
    write(os.path.join(HERE, "icons", "slatewick.ico"),
          ico([(size, png) for size, png in icons if size in (16, 24, 32, 48, 256)]))
    keep_palettes()


if __name__ == "__main__":
    main()
