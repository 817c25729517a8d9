#!/usr/bin/env python3
"""Draws the program's pictures (splash, About, icon, tool bar, cursors) as small XPM files.

Run from the repository root: python3 tools/make_pictures.py. The pictures are plain blocks, a
3x5 pixel font and a wiggle trace, so that they stay small text files.
"""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "pictures")

FONT = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "H": "101101111101101", "I": "111010010010111",
    "K": "101101110101101", "L": "100100100100111", "M": "101111111101101", "N": "110101101101101",
    "O": "010101101101010", "P": "110101110100100", "R": "110101110101101", "S": "011100010001110",
    "T": "111010010010010", "U": "101101101101111", "V": "101101101101010", "W": "101101111111101",
    "X": "101101010101101", "Y": "101101010010010", "Z": "111001010100111", "G": "011100101101011",
    "0": "111101101101111", "1": "010110010010111", "2": "110001010100111", "3": "110001010001110",
    "4": "101101111001001", "5": "111100110001110", "6": "011100111101111", "7": "111001010010010",
    "8": "111101111101111", "9": "111101111001110", ".": "000000000000010", "#": "101111101111101",
    "<": "001010100010001", ">": "100010001010100", "+": "000010111010000", "-": "000000111000000",
    " ": "000000000000000",
}


class Picture:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            g = FONT[ch]
            for r in range(5):
                for k in range(3):
                    if g[r * 3 + k] == "1":
                        self.rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c)
            x += 4 * scale

    def wiggle(self, x0, x1, ymid, amp, c, seed=1.0):
        prev = None
        for x in range(x0, x1):
            t = (x - x0) / max(x1 - x0, 1)
            onset = 0.3
            env = 0.06 if t < onset else math.exp(-(t - onset) * 6.0)
            y = ymid + round(amp * env * math.sin(x * 0.9 * seed) * (1.0 if t >= onset else 1.0))
            if prev is not None:
                self.line(x - 1, prev, x, y, c)
            prev = y

    def write(self, name, colours, hotspot=None):
        keys = sorted(colours)
        head = f"{self.w} {self.h} {len(keys)} 1"
        if hotspot:
            head += f" {hotspot[0]} {hotspot[1]}"
        lines = ["/* XPM */", f"static const char* {name}[] = {{", f'"{head}",']
        for k in keys:
            lines.append(f'"{k} c {colours[k]}",')
        rows = ['"' + "".join(r) + '"' for r in self.px]
        lines.append(",\n".join(rows))
        lines.append("};")
        with open(os.path.join(OUT, name + ".xpm"), "w") as f:
            f.write("\n".join(lines) + "\n")


COLOURS = {".": "#FFFFFF", "b": "#1F4E79", "l": "#DCE6F2", "k": "#000000", "r": "#C00000",
           "g": "#2E7D32", "y": "#F2C200", "w": "#FAFAFA", "m": "#5B6B7B",
           "d": "#404040"}


def splash():
    p = Picture(320, 160, ".")
    p.rect(8, 8, 312, 152, "b")
    p.text(40, 28, "KELMU", "w", 14)
    p.wiggle(24, 296, 124, 18, "y")
    p.write("bitmap_180", {k: COLOURS[k] for k in ".bwy"})


def about():
    p = Picture(340, 210, "l")
    p.frame(0, 0, 340, 210, "b")
    p.text(20, 18, "KELMU", "b", 8)
    p.text(22, 78, "SEISMIC AND AE WAVEFORMS", "m", 3)
    p.text(22, 100, "VERSION 0.1", "m", 3)
    for i, c in enumerate("krgk"):
        p.wiggle(20, 320, 130 + i * 18, 7, c, 1.0 + 0.15 * i)
    p.write("bitmap_210", {k: COLOURS[k] for k in "lbmkrg"})


def sonic():
    """The sonic-log importer's picture: a borehole with the logging tool, its two transmitters and
    three receivers, and the waves along the wall."""
    p = Picture(100, 330, ".")
    p.rect(0, 0, 18, 330, "m")
    p.rect(82, 0, 100, 330, "m")
    p.rect(18, 0, 82, 330, "l")
    p.rect(44, 20, 56, 310, "d")
    for y, c in ((60, "r"), (90, "r"), (180, "g"), (210, "g"), (240, "g")):
        p.rect(42, y, 58, y + 8, c)
    for y in (180, 210, 240):
        p.line(56, 64, 80, 90, "y")
        p.line(80, 90, 80, y - 20, "y")
        p.line(80, y - 20, 56, y + 4, "y")
    p.text(24, 4, "SONIC", "b", 2)
    p.write("bitmap_168", {k: COLOURS[k] for k in ".mldrgyb"})


def icon():
    p = Picture(32, 32, "b")
    p.frame(0, 0, 32, 32, "k")
    p.wiggle(2, 30, 16, 11, "y")
    p.write("icon_520", {k: COLOURS[k] for k in "bky"})


BUTTONS = [  # label, colour: one per tool bar button of toolbar 520, left to right
    ("NEW", "d"), ("OPN", "d"), ("AUT", "g"), ("NC", "m"), ("PL", "r"), ("AS", "r"), ("PK", "r"),
    ("HY", "r"), ("EXT", "b"), ("REF", "b"), ("OS", "b"), ("SW", "b"), ("<", "g"), ("AE#", "g"),
    (">", "g"), ("AE", "r"), ("VM>", "g"), ("VM", "r"), ("NZ>", "g"), ("NZ", "r"), ("DEL", "r"),
    ("SAV", "d"), ("PRT", "d"), ("CUT", "d"), ("DIB", "d"), ("PST", "d"), ("RMV", "r"), ("PM", "b"),
    (".45", "m"), (".9", "m"), ("+SH", "m"), ("-SH", "m"), ("3D", "b"), ("FLT", "g"), ("F1", "g"),
    ("FA", "g"),
]


def toolbar():
    p = Picture(24 * len(BUTTONS), 18, "l")
    for i, (label, c) in enumerate(BUTTONS):
        x0 = i * 24
        p.frame(x0 + 1, 1, x0 + 23, 17, "m")
        width = 4 * len(label) - 1
        p.text(x0 + (24 - width) // 2, 7, label, c)
        p.wiggle(x0 + 3, x0 + 21, 14, 1, "m")
    p.write("toolbar_520", {k: COLOURS[k] for k in "lmdgrb"})


def cursors():
    shapes = {}

    def arrow(p):
        for y in range(16):
            for x in range(y // 2 + 1):
                p.set(x, y, "k")
        p.line(0, 0, 0, 15, "k")

    def cross(p):
        p.line(15, 2, 15, 28, "k")
        p.line(2, 15, 28, 15, "k")

    def stretch(p):
        p.line(3, 15, 27, 15, "k")
        for d in range(5):
            p.line(3 + d, 15 - d, 3 + d, 15 + d, "k")
            p.line(27 - d, 15 - d, 27 - d, 15 + d, "k")

    def move(p):
        stretch(p)
        p.line(15, 3, 15, 27, "k")
        for d in range(5):
            p.line(15 - d, 3 + d, 15 + d, 3 + d, "k")
            p.line(15 - d, 27 - d, 15 + d, 27 - d, "k")

    def marker(letter):
        def draw(p):
            cross(p)
            p.text(19, 4, letter, "r", 2)
        return draw

    def zoom(p):
        cross(p)
        p.frame(18, 18, 30, 30, "r")

    table = [(1800, arrow, (0, 0)), (1810, cross, (15, 15)), (1820, stretch, (15, 15)),
             (1830, move, (15, 15)), (1840, marker("P"), (15, 15)), (1850, marker("S"), (15, 15)),
             (1860, zoom, (15, 15)), (1870, marker("A"), (15, 15))]
    for cid, draw, hot in table:
        p = Picture(32, 32, " ")
        draw(p)
        p.write(f"cursor_{cid}", {" ": "None", "k": "#000000", "r": "#C00000"}, hot)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    splash()
    about()
    sonic()
    icon()
    toolbar()
    cursors()
