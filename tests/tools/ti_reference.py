#!/usr/bin/python3
"""Reference velocities of a VTI medium from the eigenvalues of its Christoffel matrix (numpy).

Group velocities and angles come from the phase velocity's slope taken by a fine central
difference (h = 1e-6): Vg = sqrt(V^2 + V'^2), group angle = t + atan(V'/V).
"""
import numpy as np

VP0, VS0, EPS, DELTA, GAMMA = 3200.0, 1600.0, 0.1, 0.3, 0.2
C33 = VP0 ** 2
C44 = VS0 ** 2
C11 = C33 * (1 + 2 * EPS)
C66 = C44 * (1 + 2 * GAMMA)
C13 = np.sqrt(2 * DELTA * C33 * (C33 - C44) + (C33 - C44) ** 2) - C44


def phase(t):
    s, c = np.sin(t), np.cos(t)
    g = np.array([[C11 * s * s + C44 * c * c, 0, (C13 + C44) * s * c],
                  [0, C66 * s * s + C44 * c * c, 0],
                  [(C13 + C44) * s * c, 0, C44 * s * s + C33 * c * c]])
    sh = np.sqrt(g[1, 1])
    sub = np.array([[g[0, 0], g[0, 2]], [g[2, 0], g[2, 2]]])
    lo, hi = np.sqrt(np.linalg.eigvalsh(sub))
    return hi, lo, sh


def group(t, k, h=1e-6):
    v = phase(t)[k]
    d = (phase(t + h)[k] - phase(t - h)[k]) / (2 * h)
    return np.hypot(v, d), t + np.arctan(d / v)


for deg in (0.0, 15.0, 30.0, 45.0, 60.0, 75.0, 89.0, 90.0):
    t = 1.570796325 if deg == 90.0 else np.radians(deg)
    p, sv, sh = phase(t)
    row = [t, p, sv, sh]
    if 0 < deg < 90:
        for k in range(3):
            row += list(group(t, k))
    print("{" + ", ".join("%.10f" % v for v in row) + "},")
