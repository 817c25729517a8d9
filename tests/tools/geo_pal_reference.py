#!/usr/bin/python3
"""Reference colours of the geological legend palette tests, computed with Python's colorsys.

Channels are int(255 * c); hues in degrees. Prints C++ initialiser rows:
  ramp: (i, red, green, blue, hue of the RGB) of a hue ramp 0 .. 240 in 4 steps (full S and V);
  ranked: (value, hue, red, green, blue) of the values mapped on a ranked legend whose entries have
  the colours below, the hue interpolated between the entries' hues as the palette does.
"""
import colorsys


def rgb_of(h, s, v):
    r, g, b = colorsys.hsv_to_rgb((h % 360) / 360.0, s, v)
    return int(255 * r), int(255 * g), int(255 * b)


def hsv_of(r, g, b):
    h, s, v = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
    return h * 360.0, s, v


print("// ramp")
for i in range(4):
    h = 0 + i * (240 - 0) / 4
    r, g, b = rgb_of(h, 1.0, 1.0)
    print(f"{{{i}, {r}, {g}, {b}, {hsv_of(r, g, b)[0]:.6f}}},")

print("// ranked")
entries = [(0, (200, 0, 0)), (10, (100, 200, 0)), (20, (0, 200, 200)), (30, (100, 0, 200))]
hsv = [hsv_of(*c) for _, c in entries]
values = [v for v, _ in entries]
for v in (15, 5, 25, -1, 99):
    if v < values[0]:
        lo = hi = 0
    elif v > values[-1]:
        lo = hi = len(values) - 1
    else:
        lo = max(i for i in range(len(values) - 1) if values[i] <= v)
        hi = lo + 1
    f = (v - values[lo]) / (values[hi] - values[lo]) if 0 < lo < len(values) - 1 else 0.0
    h = hsv[lo][0] + (hsv[hi][0] - hsv[lo][0]) * f
    r, g, b = rgb_of(h, hsv[lo][1], hsv[lo][2])
    print(f"{{{v}, {h:.6f}, {r}, {g}, {b}}},")
