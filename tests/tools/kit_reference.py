#!/usr/bin/python3
"""Reference colours for the HSV scales not covered by palette_reference.py, and for the HSV
converters themselves, computed with Python's colorsys (channels as int(255 * c)).

Prints C++ table rows: {scale, t, r, g, b} and {hue, saturation, value, r, g, b}.
"""
import colorsys
import math


def hsv(scale, t, h1=20.0, h2=240.0):
    k = scale % 15
    if k == 2:
        return (299.0 if abs(h1 - h2) > 0.001 else h1), t * t, 1.0
    if k == 5:
        h = 90 + 150 * (0.5 - t) if t >= 0.5 else 165 + 150 * (0.5 - t)
        s = 0.8 * abs(2 * t - 1) + (0.2 if t > 0.5 else 0.1)
        if t > 0.8:
            s *= 5 * (1 - t)
        return h, s, 1.0
    if k == 7:
        h = 80 + 150 * (0.5 - t) if t >= 0.5 else 165 + 150 * (0.5 - t)
        return h, 0.05 + 0.95 * math.sqrt(abs(2 * t - 1)), 1.0
    raise ValueError(scale)


def rgb(h, s, v):
    r, g, b = colorsys.hsv_to_rgb((h % 360) / 360.0, s, v)
    return int(255 * r), int(255 * g), int(255 * b)


for scale, t in [(2, 0.3), (2, 0.9), (5, 0.2), (5, 0.7), (5, 0.9), (7, 0.1), (7, 0.65)]:
    print("{%d, %s, %d, %d, %d}," % ((scale, t) + rgb(*hsv(scale, t))))
print()
for h, s, v in [(0, 1, 1), (45, 0.5, 0.8), (130, 0.25, 1), (200, 1, 0.5), (275, 0.6, 0.9), (330, 0.9, 0.7)]:
    print("{%s, %s, %s, %d, %d, %d}," % ((h, s, v) + rgb(h, s, v)))
