#!/usr/bin/env python3
"""Times scipy.interpolate.LSQBivariateSpline on the grid bench/dem_clean.cpp smooths: N x N cells
z = 100 sin(0.01 c) cos(0.013 r) + (7 r + 13 c) % 11 at x = c, y = r, K coefficients of order ORDER
in each direction on uniform knots (K - ORDER interior knots), fitted and evaluated at every node.

Usage: /usr/bin/python3 spline_timing.py N K ORDER  -> prints "seconds fit+evaluate"
"""
import sys
import time

import numpy as np
from scipy.interpolate import LSQBivariateSpline

n, k, order = map(int, sys.argv[1:4])
r, c = np.mgrid[0:n, 0:n].astype(float)
z = 100.0 * np.sin(0.01 * c) * np.cos(0.013 * r) + (7 * r.astype(int) + 13 * c.astype(int)) % 11
knots = np.linspace(0.0, n - 1.0, k - order + 2)[1:-1]
start = time.perf_counter()
s = LSQBivariateSpline(r.ravel(), c.ravel(), z.ravel(), knots, knots, kx=order - 1, ky=order - 1)
values = s(np.arange(n, dtype=float), np.arange(n, dtype=float))
elapsed = time.perf_counter() - start
print(f"{elapsed:.6f} {values[n // 2, n // 3]:.9g}")
