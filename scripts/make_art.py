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
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "c": ["00000", "00000", "01110", "10000", "10000", "10001", "01110"],
    "d": ["00001", "00001", "01101", "10011", "10001", "10001", "01111"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "k": ["10000", "10000", "10010", "10100", "11000", "10100", "10010"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "s": ["00000", "00000", "01111", "10000", "01110", "00001", "11110"],
    "v": ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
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


# The main window's buttons: 18 x 18 quick task buttons and the 72 x 36
# manual task button, each raised (normal) and sunken (pressed), over the
# window's face colour.
FACE = (212, 208, 200)
PRESSED_FACE = (196, 192, 184)
INKS = {
    "k": (30, 30, 30), "d": (90, 90, 100), "s": (150, 150, 160), "w": (255, 255, 255),
    "r": (190, 40, 40), "b": (70, 130, 210), "y": (250, 215, 50), "o": (120, 70, 30),
}


def mask_picture(rows):
    """A picture from rows of letters (INKS); '.' leaves the face showing."""
    assert all(len(row) == len(rows[0]) for row in rows), rows

    def ink(x, y):
        if 0 <= y < len(rows) and 0 <= x < len(rows[0]) and rows[y][x] != ".":
            return INKS[rows[y][x]]
        return None

    return ink


PHONE = mask_picture([
    "..............",
    "..kkkkkkkkkk..",
    ".kkkkkkkkkkkk.",
    ".kkk......kkk.",
    ".kkk.kkkk.kkk.",
    "....kkkkkk....",
    "...rrrrrrrr...",
    "..rrrrrrrrrr..",
    "..rrwrrwrrwr..",
    ".rrrrrrrrrrrr.",
    ".rrrwrrwrrwrr.",
    ".rrrrrrrrrrrr.",
    ".rrrrrrrrrrrr.",
    "..............",
])

ENVELOPE = mask_picture([
    "..............",
    "..............",
    "kkkkkkkkkkkkkk",
    "kkwwwwwwwwwwkk",
    "kwkwwwwwwwwkwk",
    "kwwkwwwwwwkwwk",
    "kwwwkwwwwkwwwk",
    "kwwwwkwwkwwwwk",
    "kwwwwwkkwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kkkkkkkkkkkkkk",
    "..............",
    "..............",
])

CUTLERY = mask_picture([
    "..............",
    "..d.d.d....d..",
    "..d.d.d...dd..",
    "..d.d.d...dd..",
    "..d.d.d...dd..",
    "..ddddd...dd..",
    "...ddd....dd..",
    "....d.....dd..",
    "....d......d..",
    "....d......d..",
    "....d......d..",
    "....d......d..",
    "....d......d..",
    "..............",
])

CAR = mask_picture([
    "..............",
    "..............",
    "..............",
    "....rrrrrr....",
    "...rbbrrbbr...",
    "..rbbbrrbbbr..",
    "rrrrrrrrrrrrrr",
    "rrrrrrrrrrrrry",
    "rrrrrrrrrrrrrr",
    "rrkkrrrrrrkkrr",
    ".kkkk....kkkk.",
    ".kkkk....kkkk.",
    "..kk......kk..",
    "..............",
])


def people(x, y):
    """Two people side by side, the right one in front."""
    for cx, colour in ((9.5, (40, 140, 80)), (4.0, (50, 90, 170))):
        if math.hypot(x - cx, y - 3.5) <= 2.4:
            return colour
        if y >= 7 and ((x - cx) / 3.6) ** 2 + ((y - 12.5) / 5.0) ** 2 <= 1:
            return colour
    return None


def globe(x, y):
    d = math.hypot(x - 6, y - 6)
    if d > 6.4:
        return None
    line = (30, 60, 130)
    if d > 5.4 or y == 6:
        return line
    if abs(((x - 6) / 2.6) ** 2 + ((y - 6) / 5.6) ** 2 - 1) < 0.15:
        return line
    return (110, 170, 235)


def bulb(x, y):
    d = math.hypot(x - 7, y - 5)
    if d <= 4.9 and y <= 9:
        return (120, 100, 20) if d > 4.0 else INKS["y"]
    if 5 <= x <= 8 and 9 <= y <= 11:
        return INKS["d"] if y == 10 else INKS["s"]
    if 6 <= x <= 7 and y == 12:
        return INKS["k"]
    return None


def magnifier(x, y):
    d = math.hypot(x - 5.5, y - 5.5)
    if d <= 3.3:
        return (200, 230, 250)
    if d <= 4.7:
        return INKS["k"]
    t = ((x - 5.5) + (y - 5.5)) / 2
    off = abs((x - 5.5) - (y - 5.5)) / math.sqrt(2)
    if 3.0 <= t <= 8.0 and off <= 1.2:
        return INKS["o"]
    return None


def stopwatch(x, y):
    d = math.hypot(x - 9.5, y - 11.5)
    if 8 <= x <= 11 and 0 <= y <= 2:
        return INKS["d"]  # the crown
    if d <= 8.5:
        if d > 7.2:
            return INKS["d"]
        if 9 <= x <= 10 and 5 <= y <= 11.5:
            return INKS["r"]  # the hand
        return INKS["w"]
    return None


def raised_button(width, height, picture, origin, pressed, face=None):
    """A button face with a 3-D edge; the picture moves one pixel when pressed."""
    shift = 1 if pressed else 0

    def pixel(x, y):
        right, bottom = width - 1, height - 1
        if pressed:
            if x == 0 or y == 0:
                return (64, 64, 64)
            if x == 1 or y == 1:
                return (128, 128, 128)
            if x == right or y == bottom:
                return (255, 255, 255)
        else:
            if x == right or y == bottom:
                return (64, 64, 64)
            if x == right - 1 or y == bottom - 1:
                return (128, 128, 128)
            if x == 0 or y == 0:
                return (255, 255, 255)
        ink = picture(x - origin[0] - shift, y - origin[1] - shift)
        if ink:
            return ink
        return face or (PRESSED_FACE if pressed else FACE)

    return pixel


def manual_picture(x, y):
    """A stopwatch beside the words of the button."""
    ink = stopwatch(x, y - 6)
    if ink:
        return ink
    for word, left, top in (("Manual", 24, 7), ("Task", 30, 18)):
        column, row = x - left, y - top
        glyph = column // 6
        if 0 <= glyph < len(word) and 0 <= row < 7 and column >= 0 and column % 6 < 5:
            if GLYPHS[word[glyph]][row][column % 6] == "1":
                return INKS["k"]
    return None


# Quick task buttons: (resource name, picture, normal id, pressed id).
QUICK_TASKS = [
    ("phone", PHONE, 194, 195), ("meeting", people, 209, 196), ("email", ENVELOPE, 208, 197),
    ("web", globe, 207, 198), ("ideas", bulb, 206, 199), ("research", magnifier, 205, 200),
    ("dining", CUTLERY, 204, 201), ("travel", CAR, 203, 202),
]


def clock_button(shape, ink, background=None, pressed=False):
    """A 16 x 16 icon of the clock's start, pause and end buttons."""

    def inside(x, y):
        if shape == "start":
            return 4 <= x <= 12 and abs(y - 7.5) <= (12.5 - x) * 0.55
        if shape == "pause":
            return 3 <= y <= 12 and (4 <= x <= 6 or 9 <= x <= 11)
        return 4 <= x <= 11 and 4 <= y <= 11

    def pixel(x, y):
        shift = 1 if pressed else 0
        if inside(x - shift, y - shift):
            return ink + (255,)
        if pressed and (x == 0 or y == 0):
            return (64, 64, 64, 255)
        if pressed and (x == 15 or y == 15):
            return (255, 255, 255, 255)
        if background:
            return background + (255,)
        return (0, 0, 0, 0)

    return pixel


CLOCK_GREEN, CLOCK_BLUE, CLOCK_RED, CLOCK_DIM = (30, 150, 50), (40, 80, 180), (200, 40, 40), (150, 150, 150)
# Icon name: (shape, ink, background, pressed).
CLOCK_ICONS = {
    "clock_pause_down": ("pause", CLOCK_BLUE, (180, 180, 180), True),    # 20020
    "clock_pause_off": ("pause", CLOCK_DIM, None, False),                # 20021
    "clock_pause": ("pause", CLOCK_BLUE, None, False),                   # 20022
    "clock_start_down": ("start", CLOCK_GREEN, (180, 180, 180), True),   # 20023
    "clock_start": ("start", CLOCK_GREEN, None, False),                  # 20024
    "clock_start_lit": ("start", (20, 110, 30), (190, 245, 190), False),  # 20025: the clock runs
    "clock_end_off": ("end", CLOCK_DIM, None, False),                    # 20027
    "clock_end": ("end", CLOCK_RED, None, False),                        # 20028
}


MARK_FRAME, MARK_FACE, MARK_TICK = (90, 90, 90), (255, 255, 255), (30, 130, 50)


def tracking_mark(ticked):
    """The 12 x 12 box before each application in the Preferences list."""
    # The tick: a short stroke down to (4, 8), then a long one up to (9, 3).
    tick = {(2, 6), (3, 7), (4, 8), (5, 7), (6, 6), (7, 5), (8, 4), (9, 3)}

    def pixel(x, y):
        if x in (0, 11) or y in (0, 11):
            return MARK_FRAME
        if ticked and ((x, y) in tick or (x, y - 1) in tick):
            return MARK_TICK
        return MARK_FACE

    return pixel


def draw_main_window_art():
    for name, picture, normal, pressed in QUICK_TASKS:
        write_bmp("quick_%s.bmp" % name, 18, 18, raised_button(18, 18, picture, (2, 2), False))
        write_bmp("quick_%s_down.bmp" % name, 18, 18, raised_button(18, 18, picture, (2, 2), True))
    write_bmp("manual.bmp", 72, 36, raised_button(72, 36, manual_picture, (2, 2), False))
    write_bmp("manual_down.bmp", 72, 36, raised_button(72, 36, manual_picture, (2, 2), True))
    for name, (shape, ink, background, pressed) in CLOCK_ICONS.items():
        write_ico(name + ".ico", 16, clock_button(shape, ink, background, pressed))
    # The About box's link to the maker's site.
    write_bmp("maker.bmp", 104, 29, word_mark(104, 29, "Brindlecove", (90, 50, 30), scale=1))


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
    draw_main_window_art()
    # Preferences: an application not tracked (130) and tracked (131).
    write_bmp("mark_off.bmp", 12, 12, tracking_mark(False))
    write_bmp("mark_on.bmp", 12, 12, tracking_mark(True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
