#!/usr/bin/env python3
"""Draws the program's icons and bitmaps into resources/art.

The pictures are simple and generated so that the tree carries no binary
whose origin is unclear. Run it again after changing a drawing; the outputs
are committed.
"""
import colorsys
import math
import os
import struct
import sys

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "art")


def bmp_rows(width, height, pixel):
    """24-bit bottom-up rows for a BMP, padded to 4 bytes."""
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        while len(row) % 4:
            row.append(0)
        rows.append(bytes(row))
    return b"".join(rows)


def write_bmp(name, width, height, pixel):
    bits = bmp_rows(width, height, pixel)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    with open(os.path.join(ART, name), "wb") as f:
        f.write(header + info + bits)


def write_ico(name, size, pixel):
    """One 32-bit image with alpha; pixel returns (r, g, b, a)."""
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = pixel(x, y)
            xor += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 6 + 16)
    with open(os.path.join(ART, name), "wb") as f:
        f.write(directory + entry + image)


def clock_face(size, rim, face, hands):
    centre = (size - 1) / 2.0
    radius = size / 2.0 - 1

    def pixel(x, y):
        d = math.hypot(x - centre, y - centre)
        if d > radius:
            return (0, 0, 0, 0)
        if d > radius - max(2, size // 12):
            return rim + (255,)
        # hands at ten past ten
        for angle, length in ((-60, 0.5), (60, 0.75)):
            a = math.radians(angle)
            hx, hy = math.sin(a), -math.cos(a)
            t = (x - centre) * hx + (y - centre) * hy
            off = abs((x - centre) * hy - (y - centre) * hx)
            if 0 <= t <= radius * length and off < max(1.0, size / 24):
                return hands + (255,)
        return face + (255,)

    return pixel


# The tracked applications, in the order their plug-ins are listed in plugins/.
PLUGINS = [
    "AutoCADLT", "AutoDeskArchDesk", "MSWord", "PageMaker", "AutoCAD", "CorelPhotoPaint",
    "Illustrator", "3DStudioMax", "CorelDraw", "QuarkXPress", "Flash", "Dreamweaver",
    "MSExcel", "Visio", "Photoshop", "InDesign", "AutodeskRevit", "LotusNotes",
    "MSPowerPoint", "MSProject", "SoftPlan", "DevStudio", "PaintShop",
]


def document_page(size, band):
    """A page with a folded corner and a band of the application's colour."""
    left, right = size * 5 // 32, size * 27 // 32
    top, bottom = size // 16, size - size // 16
    fold = size // 4

    def pixel(x, y):
        if not (left <= x < right and top <= y < bottom):
            return (0, 0, 0, 0)
        dx, dy = right - 1 - x, y - top
        if dx + dy < fold - 1:
            return (0, 0, 0, 0)  # the folded-away corner
        if dx + dy == fold - 1 or x in (left, right - 1) or y in (top, bottom - 1):
            return (60, 60, 60, 255)
        if size * 9 // 16 <= y < size * 13 // 16:
            return band + (255,)
        if y % 4 == 0 and left + 3 <= x < right - 4 and y > top + fold // 2:
            return (150, 150, 150, 255)  # lines of text
        return (250, 250, 250, 255)

    return pixel


# A 5 x 7 pixel font with the letters of the word mark.
GLYPHS = {
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "u": ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10101", "10101"],
}


def word_mark(width, height, word, ink, scale=2):
    """The word in the pixel font, centred on the skin's gradient, underlined."""
    advance = 6 * scale
    left = (width - advance * len(word) + scale) // 2
    top = (height - 7 * scale) // 2 - 1
    underline = top + 7 * scale + 2

    def pixel(x, y):
        column, row = (x - left) // scale, (y - top) // scale
        glyph = column // 6
        if 0 <= glyph < len(word) and 0 <= row < 7 and x >= left and y >= top and column % 6 < 5:
            if GLYPHS[word[glyph]][row][column % 6] == "1":
                return ink
        if y == underline and left <= x < width - left:
            return ink
        return (235 - y, 240 - y, 248 - y // 2)

    return pixel


def application_colour(index):
    """Well-separated hues, one per application."""
    r, g, b = colorsys.hsv_to_rgb((index * 0.381966) % 1.0, 0.75, 0.85)
    return (int(r * 255), int(g * 255), int(b * 255))


def main():
    os.makedirs(ART, exist_ok=True)
    write_ico("hourloom.ico", 32, clock_face(32, (40, 70, 120), (245, 240, 225), (30, 30, 30)))
    write_ico("tray.ico", 16, clock_face(16, (40, 70, 120), (245, 240, 225), (30, 30, 30)))
    # The built-in skin: a soft vertical gradient the main window and dialogs stretch.
    write_bmp("skin.bmp", 64, 64, lambda x, y: (200 - y, 210 - y, 225 - y // 2))
    # The Job Jacket: the application icon it shows until the application's
    # own is known, and the word mark that opens the home page.
    write_ico("application.ico", 32, document_page(32, (150, 160, 175)))
    write_bmp("logo.bmp", 104, 29, word_mark(104, 29, "Hourloom", (40, 70, 120)))
    # Icon 1 of each plug-in, shown beside the application in the Preferences.
    for index, name in enumerate(PLUGINS):
        write_ico("plugin_%s.ico" % name, 32, document_page(32, application_colour(index)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
