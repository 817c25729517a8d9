#!/usr/bin/python3
"""The numpy brute force that bench_correlation_integral times against QZ_Fract_3D::Compute.

    /usr/bin/python3 bench/correlation_integral_numpy.py points.bin nR rMin rMax qMin qMax

points.bin: n x 3 little-endian doubles. The pair distances come from scipy's distance routines
(cdist over blocks of centres, as pdist of 2 x 10^4 points would not fit in memory), the radius
counts from searchsorted on the squared radii. Prints "seconds <t>" and "logC2 <values>".
"""
import sys
import time

import numpy as np
from scipy.spatial.distance import cdist

path, nr, rmin, rmax, qmin, qmax = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), \
    int(sys.argv[5]), int(sys.argv[6])
pts = np.fromfile(path, dtype="<f8").reshape(-1, 3)
n = len(pts)

start = time.perf_counter()
log32 = lambda v: np.float32(np.log10(np.float64(v)))
step = np.float32((log32(np.float32(rmax)) - log32(np.float32(rmin))) / np.float32(nr))
r = np.float64(np.float32(rmin)) * 10.0 ** (np.arange(nr) * np.float64(step))
r2 = r * r
sums = np.zeros((qmax - qmin + 1, nr))
block = 256
for b0 in range(0, n - 1, block):
    b1 = min(b0 + block, n - 1)
    d2 = cdist(pts[b0:b1], pts, "sqeuclidean")
    rows = np.arange(b0, b1)
    idx = np.searchsorted(r2, d2, side="left")  # first k with d2 <= r2[k]
    idx[np.arange(n)[None, :] <= rows[:, None]] = nr  # only j > i
    hist = np.zeros((b1 - b0, nr + 1))
    np.add.at(hist, (np.repeat(np.arange(b1 - b0), n), idx.ravel()), 1)
    counts = np.cumsum(hist[:, :nr], axis=1)
    frac = counts / (n - 1)
    for q in range(qmin, qmax + 1):
        sums[q - qmin] += np.sum(frac ** (q - 1), axis=0)
c = (sums[0] / n) ** (1.0 / (qmin - 1))
logc = np.where(c > 0, np.log10(np.where(c > 0, c, 1)), -20.0)
seconds = time.perf_counter() - start
print("seconds", seconds)
print("logC2", " ".join(repr(v) for v in logc))
