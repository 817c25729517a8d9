#!/usr/bin/python3
"""Reference numbers of the correlation-integral tests.

    /usr/bin/python3 tests/tools/fract_reference.py

Point sets from integer formulas (the same in the test), the r grid as the class builds it (a
single-precision log step), pair distances from scipy.spatial.distance.pdist checked against the
single-precision squares the class compares (coordinate differences rounded to float32, squares and
sums in float32), brute-force counts and log10 C_q, and the fitted dimensions (scipy.stats.linregress).
The printed numbers go into tests/seismicity/correlation_integral_test.cpp.
"""
import numpy as np
from scipy import stats
from scipy.spatial.distance import pdist

N = 300
i = np.arange(N)
x = ((i * 7919) % 1000) / 10.0
y = ((i * 104729) % 997) / 9.97
z = ((i * 1299709) % 991) / 99.1
t = ((i * 7919) % 10007) / 10.0


def grid(rmin, rmax, nr):
    rmin32, rmax32 = np.float32(rmin), np.float32(rmax)
    # log10 correctly rounded to single precision (numpy's float32 log10 can be one unit off)
    log32 = lambda v: np.float32(np.log10(np.float64(v)))
    step = np.float32((log32(rmax32) - log32(rmin32)) / np.float32(nr))
    k = np.arange(nr)
    logr = np.log10(np.float64(rmin32)) + k * np.float64(step)
    r = np.float64(rmin32) * 10.0 ** (k * np.float64(step))
    return logr, r, r * r


def squared32(cols):
    iu, ju = np.triu_indices(N, 1)
    total = np.zeros(len(iu), dtype=np.float32)
    for c in cols:
        d = (c[iu] - c[ju]).astype(np.float32)
        total = (total + d * d).astype(np.float32)
    # The same pairs in double precision: agree except within rounding of a bin edge.
    ref = pdist(np.column_stack(cols), "sqeuclidean")
    assert np.allclose(total, ref, rtol=1e-6)
    return iu, total


def table(cols, rmin, rmax, nr, qmin, qmax):
    logr, r, r2 = grid(rmin, rmax, nr)
    iu, d2 = squared32(cols)
    out = {}
    counts = np.zeros((N - 1, nr))
    for k in range(nr):
        within = d2.astype(np.float64) <= r2[k]
        counts[:, k] = np.bincount(iu[within], minlength=N - 1)[: N - 1]
    frac = counts / (N - 1)
    for q in range(qmin, qmax + 1):
        s = np.sum(frac ** (q - 1), axis=0)
        c = (s / N) ** (1.0 / (q - 1))
        out[q] = np.where(c > 0, np.log10(np.where(c > 0, c, 1)), -20.0)
    return logr, out


def show(name, cols):
    logr, out = table(cols, 0.1, 200.0, 10, 2, 5)
    print(f"== {name}: SetRange(0.1, 200, 10, 2, 5)")
    print("logR:", ", ".join(f"{v!r}" for v in logr))
    for q, v in out.items():
        print(f"q={q}:", "{" + ", ".join(f"{w:.12g}" for w in v) + "},")
    return logr, out


show("1-D times", [t])
logr, out = show("2-D epicentres", [x, y])
show("3-D hypocentres", [x, y, z])
show("3-D horizontal only", [x, y])

# FitDimension(1, 50, q=2) on the 2-D table: the points above 1 up to the first above 50, first..last
first = next(k for k in range(10) if out[2][k] > -19)
end = first
while end < 10 and not out[2][end] < -19:
    end += 1
last = end - 1
a = first
while a < last and not 10 ** logr[a] > 1:
    a += 1
b = a
while b < last and not 10 ** logr[b] > 50:
    b += 1
fit = stats.linregress(logr[a:b], out[2][a:b])
print(f"2-D FitDimension(1, 50, 2): points {a}..{b - 1} slope={fit.slope!r} se={fit.stderr!r} r2={fit.rvalue**2!r}")

# ---- the text files of four 2-D points, SetRange(0.5, 50, 4, 2, 3), title "four", as the writers
# must put them ("%f" of log10 r and log10 C_q)
import os

N = 4
four = [np.array([0.0, 1.0, 3.0, 7.0]), np.array([0.0, 0.0, 1.0, 2.0])]
logr, out4 = table(four, 0.5, 50.0, 4, 2, 3)
rows = "".join("%f" % logr[k] + "".join(" %f" % out4[q][k] for q in (2, 3)) + "\n" for k in range(4))
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "catalog")
with open(os.path.join(folder, "fract_four.txt"), "w", newline="\n") as f:
    f.write("Log(r), r_unit@Log(C(R>r))@four\n4  2  3\n" + rows + "[OPTION]\n0\n0 2.5\n-5 0\n2,20;20,200\n")
with open(os.path.join(folder, "fract_four.ps0"), "w", newline="\n") as f:
    f.write("PSDATA01 four: n=4\nSAMPLES 00004\nLog10(r),mm  Log10(C(R>r)),q=02 Log10(C(R>r)),q=03\n" + rows +
            "[PARAMETERS]\nmin=0.0 -4.0 -4.0 -4.0 -4.0 -4.0 -4.0\nmax=2.0  0.0 0.0   0.0  0.0  0.0 -0.0\n")
print("wrote fract_four.txt and fract_four.ps0")
