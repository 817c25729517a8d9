#!/usr/bin/python3
"""Reference numbers of the magnitude-frequency tests.

    /usr/bin/python3 tests/tools/mf_reference.py

A Gutenberg-Richter set (b = 1) of 20000 magnitudes from 0 by quantiles, binned to dM = 0.125; its
counts per bin, the maximum-likelihood b-value (Aki-Utsu with the half-bin correction) over M >= mc,
the least-squares line of the cumulative bins (scipy.stats.linregress) and the non-extensive fits
(scipy.optimize.least_squares) on the same points. The printed numbers go into
tests/seismicity/mf_dist_test.cpp.
"""
import math

import numpy as np
from scipy import optimize, stats

N, B, DM, MC, MMIN, MFITMAX = 20000, 1.0, 0.125, 1.0, -3.0, 6.0

u = (np.arange(N) + 0.5) / N
m = -np.log10(1.0 - u) / B
k = np.floor(m / DM + 0.5).astype(int)
counts = np.bincount(k)
print("bin counts from M = 0 (step 0.125):")
print(", ".join(str(c) for c in counts))
mags = (np.repeat(np.arange(len(counts)), counts) * DM).astype(np.float32)

above = mags[mags >= MC]
b_ml = len(above) / math.log(10) / np.sum(above.astype(np.float64) - MC + DM / 2)
print(f"bML over M >= mc: {b_ml!r}  n={len(above)}  se={1 / math.sqrt(len(above))!r}")
print(f"aML: {math.log10(len(above)) + MC * b_ml!r}")
all_terms = np.sum(mags.astype(np.float64) - MC + DM / 2)
print(f"(the same rule over all magnitudes: {N / math.log(10) / all_terms!r})")

# the cumulative bins of the table (bin i at MMIN + i dM), in single precision as stored
bins = (MMIN + np.arange(100) * np.float32(DM)).astype(np.float32)
kk = np.floor((mags - np.float32(MMIN)) / np.float32(DM) + np.float32(0.5)).astype(int)
per = np.bincount(kk, minlength=100)[:100]
cum = np.cumsum(per[::-1])[::-1]
logc = np.where(cum >= 1, np.log10(np.maximum(cum, 1)).astype(np.float32), np.float32(-2.0))
first = int((MC - MMIN) / DM)
last = first
while last < 100 and bins[last] <= MFITMAX and logc[last] >= -1:
    last += 1
fit = stats.linregress(bins[first:last].astype(np.float64), logc[first:last].astype(np.float64))
print(f"least squares bins {first}..{last - 1}: b={-fit.slope!r} a={fit.intercept!r} "
      f"se_b={fit.stderr!r} se_a={fit.intercept_stderr!r} r2={fit.rvalue ** 2!r}")


def model_r3(a, q, mm):
    return ((2 - q) / (1 - q)) * np.log10(1 - ((1 - q) / (2 - q)) * 10 ** (2 * mm) * (10 ** a) ** (-2 / 3))


def model_r(a, q, mm):
    e = -(1 - q) / (2 - q)
    return ((2 - q) / (1 - q)) * np.log10(1 - (1 - q) * (2 - q) ** e * 10 ** a * 10 ** (2 * mm))


n = 0
while n < 100 and not (logc[n] < -1 or bins[n] > MFITMAX):
    n += 1
xm = bins[:n].astype(np.float64)
yc = (logc[:n] - logc[0]).astype(np.float64)
for name, model in (("r3", model_r3), ("r", model_r)):
    res = optimize.least_squares(lambda p: yc - model(p[0], p[1], xm), x0=[math.log10(0.01), 1.7],
                                 xtol=1e-12, ftol=1e-12, gtol=1e-12)
    print(f"nonextensive {name}: points={n} log10 alpha={res.x[0]!r} alpha={10 ** res.x[0]!r} q={res.x[1]!r} "
          f"cost={res.cost!r}")

# ---- the plot-data file of the magnitudes 1.0, 1.0, 2.0 with the defaults ("GR test"), as the
# writer must put it: bins down to logCumulative -1, "%f" of the single-precision values
import os

small = np.array([1.0, 1.0, 2.0], dtype=np.float32)
kk = np.floor((small - np.float32(MMIN)) / np.float32(DM) + np.float32(0.5)).astype(int)
per = np.bincount(kk, minlength=100)[:100]
cum = np.cumsum(per[::-1])[::-1]
logc = np.where(cum >= 1, np.log10(np.maximum(cum, 1)).astype(np.float32), np.float32(-2.0))
rows = 0
while rows < 100 and logc[rows] >= -1:
    rows += 1
text = f"PSDATA01 GR test: n={len(small)}\nSAMPLES {rows:05d}\nMagnitude\tLog(N(m))\n"
text += "".join("%f\t%f\n" % (float(bins[i]), float(logc[i])) for i in range(rows))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "catalog", "mf_three.ps0")
with open(out, "w", newline="\n") as f:
    f.write(text)
print(f"wrote {out}: {rows} rows")
