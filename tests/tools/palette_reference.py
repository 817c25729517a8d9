#!/usr/bin/python3
"""Reference colours for the HSV-based colour scales, computed with Python's colorsys.

Prints (scale, t, r, g, b) with channels as int(255 * c) for the hue/saturation/value formulas
of the one-variable scales at a few positions.
"""
import colorsys
import math


def hsv(scale, t, h1=20.0, h2=240.0):
    s, v = 1.0, 1.0
    k = scale % 15
    if k == 3:
        h = 130 + 160 * (2 * t - 1) ** 0.75 if t > 0.5 else 150 - 130 * (1 - 2 * t) ** 0.5
    elif k == 4:
        h = 165 + 150 * (t - 0.5) if t > 0.5 else 80 + 150 * (t - 0.5)
        s = 0.05 + 0.95 * math.sqrt(abs(2 * t - 1))
    elif k == 8:
        h = 120 * (1 - t)
        s = 2.5 * t if t < 0.4 else 1
    elif k == 9:
        h = 20 + 400 * abs(0.25 - t) if t < 0.5 else 240 - 400 * abs(t - 0.75)
        v = 0.8 if 0.25 < t < 0.75 else 1
    elif k == 0:
        h = h2 if t > 0.5 else h1
        s = abs(2 * t - 1)
    else:
        raise ValueError(scale)
    return h, s, v


for scale, t in [(3, 0.3), (3, 0.8), (4, 0.2), (4, 0.9), (8, 0.1), (8, 0.6), (9, 0.1), (9, 0.6)]:
    h, s, v = hsv(scale, t)
    r, g, b = colorsys.hsv_to_rgb((h % 360) / 360.0, s, v)
    print(f"{{{scale}, {t}, {int(255 * r)}, {int(255 * g)}, {int(255 * b)}}},")
