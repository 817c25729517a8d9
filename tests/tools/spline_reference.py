#!/usr/bin/python3
"""Reference numbers for tests/core/spline_test.cpp, from scipy (CubicSpline, solve_banded, solve).

Run with Debian's interpreter: /usr/bin/python3 tests/tools/spline_reference.py
(python3-numpy and python3-scipy). It prints C++ initialisers that are pasted into the test.
"""
import numpy as np
from scipy.interpolate import CubicSpline
from scipy.linalg import solve, solve_banded


def cpp(name, values):
    flat = ", ".join(repr(float(v)) for v in np.ravel(values))
    print(f"const double {name}[] = {{{flat}}};")


# One-dimensional splines through unevenly spaced nodes.
x = np.array([0.0, 0.7, 1.5, 2.0, 3.4, 4.1, 5.0])
y = np.array([1.0, 2.2, 0.4, -0.3, 1.8, 2.5, 0.9])
t = np.array([-0.5, 0.0, 0.35, 1.1, 2.0, 2.7, 3.9, 4.6, 5.0, 5.8])
natural = CubicSpline(x, y, bc_type="natural")
cpp("kNaturalY2", natural(x, 2))
cpp("kNaturalAtT", natural(t))
yp1, ypn = 0.8, -1.5
clamped = CubicSpline(x, y, bc_type=((1, yp1), (1, ypn)))
cpp("kClampedY2", clamped(x, 2))
cpp("kClampedAtT", clamped(t))

# A tridiagonal system: a sub-diagonal (a[0] unused), b diagonal, c super-diagonal (c[n-1] unused).
a = np.array([0.0, 1.0, -2.0, 0.5, 3.0, 1.5])
b = np.array([4.0, 5.0, 6.0, -7.0, 8.0, 4.5])
c = np.array([1.0, 2.0, 1.0, 2.5, -1.0, 0.0])
r = np.array([1.0, -2.0, 3.0, 0.5, 2.0, -1.0])
n = len(b)
banded = np.zeros((3, n))
banded[0, 1:] = c[:-1]
banded[1, :] = b
banded[2, :-1] = a[1:]
cpp("kTridiagonalU", solve_banded((1, 1), banded, r))

# The cyclic system: equation 0 also has a[0] x[n-1], equation n-1 also c[n-1] x[0].
ac = a.copy()
cc = c.copy()
ac[0], cc[n - 1] = 0.75, -1.25
dense = np.diag(b) + np.diag(ac[1:], -1) + np.diag(cc[:-1], 1)
dense[0, n - 1] = ac[0]
dense[n - 1, 0] = cc[n - 1]
cpp("kCyclicX", solve(dense, r))

# A two-dimensional natural spline: along the rows at t2, then along the column at t1.
x1 = np.array([0.0, 1.0, 2.5, 3.0])
x2 = np.array([0.0, 0.5, 1.5, 2.0, 3.0])
ya = np.array([[1.0, 2.0, 0.5, 1.5, 3.0],
               [0.0, -1.0, 2.0, 2.5, 1.0],
               [2.0, 1.0, 1.0, 0.0, -0.5],
               [1.5, 0.5, -1.0, 2.0, 2.0]])
points = [(0.3, 0.7), (1.7, 1.2), (2.8, 2.6), (1.0, 0.5), (3.5, -0.4)]


def spline2d(t1, t2):
    column = [CubicSpline(x2, row, bc_type="natural")(t2) for row in ya]
    return CubicSpline(x1, column, bc_type="natural")(t1)


cpp("kSpline2DAt", [spline2d(p, q) for p, q in points])

# Grid enlargement by 2: nodes 0, 10, 20 ... in both directions; the last cells are extrapolated.
grid = np.array([[1.0, 3.0, 2.0, 0.0],
                 [2.0, -1.0, 4.0, 1.0],
                 [0.5, 2.5, 1.0, 3.0]])
rows, cols = grid.shape
factor = 2
gx1 = 10.0 * np.arange(rows)
gx2 = 10.0 * np.arange(cols)
up = np.zeros((rows * factor, cols * factor))
for i in range(cols * factor):
    t2 = 10.0 * (i // factor) + (i % factor) * 10.0 / factor
    column = [CubicSpline(gx2, row, bc_type="natural")(t2) for row in grid]
    spline = CubicSpline(gx1, column, bc_type="natural")
    for k in range(rows * factor):
        up[k, i] = spline(10.0 * (k // factor) + (k % factor) * 10.0 / factor)
cpp("kUpsampled", up)
