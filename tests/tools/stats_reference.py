#!/usr/bin/python3
"""Reference numbers for the statistics, random-source and great-circle tests.

Run with Debian's interpreter (python3-numpy, python3-scipy, proj-bin for geod):
    /usr/bin/python3 tests/tools/stats_reference.py
The printed numbers are pasted into tests/core/numerics/*_test.cpp and tests/seismicity/random_test.cpp.
"""
import math
import subprocess

import numpy as np
from scipy import optimize, special, stats

RADIUS = 6367445.0


def section(title):
    print()
    print("==", title)


# ---------------------------------------------------------------- great circle (PROJ geod)
section("geod on a sphere of radius 6367445 m: lon1 lat1 lon2 lat2 -> az12 az21 dist")
pairs = [
    (0, 0, 0, 1),
    (0, 0, 90, 0),
    (139, 35, -122, 37),
    (10.5, 45.2, 12.25, 44.9),
    (-70.3, -33.4, 151.2, -33.9),
    (0, 0, 179.9, 0.05),
    (20, -10, 20.000001, -10.000001),
]
text = "".join(f"{lat1} {lon1} {lat2} {lon2}\n" for lon1, lat1, lon2, lat2 in pairs)
out = subprocess.run(["geod", f"+a={RADIUS}", "+es=0", "-I", "-f", "%.9f", "-F", "%.6f"], input=text,
                     capture_output=True, text=True, check=True).stdout.split("\n")
for (lon1, lat1, lon2, lat2), line in zip(pairs, out):
    az12, az21, dist = (float(v) for v in line.split())
    az12 %= 360.0
    back = (az21 + 180.0) % 360.0  # azimuth 2 -> 1 plus 180
    print(f"{{{lon1}, {lat1}, {lon2}, {lat2}, {dist:.6f}, {az12:.9f}, {back:.9f}}},")

# ---------------------------------------------------------------- straight lines
section("linregress, unweighted: intercept slope sigA sigB r2")
xs = np.arange(10) * 0.5
noise = np.array([0.1, -0.2, 0.05, 0.15, -0.1, 0.0, 0.2, -0.15, 0.05, -0.05])
ys = 1.5 + 0.8 * xs + noise
lr = stats.linregress(xs, ys)
print(f"{lr.intercept:.15g} {lr.slope:.15g} {lr.intercept_stderr:.15g} {lr.stderr:.15g} {lr.rvalue**2:.15g}")

section("weighted line of 800 points: a b chi2 Q (chi2.sf(chi2, n - 2))")
i = np.arange(800)
x = 0.01 * i
y = 1 + 2 * x + 0.5 * np.sin(1.7 * i)
sig = np.full(800, 0.35)
b, a = np.polyfit(x, y, 1, w=1 / sig)
chi2 = np.sum(((y - a - b * x) / sig) ** 2)
print(f"{a:.15g} {b:.15g} {chi2:.15g} {stats.chi2.sf(chi2, 798):.15g}")

# ---------------------------------------------------------------- nonlinear fits (curve_fit)
def with_halfwidths(f, x, y, p0, bounds=(-np.inf, np.inf)):
    p, cov = optimize.curve_fit(f, x, y, p0=p0, bounds=bounds)
    dof = len(x) - len(p)
    t = stats.t.ppf(0.975, dof)
    return p, t * np.sqrt(np.diag(cov))

section("Gaussian decay A exp(-x^2/b^2), x = 0.1 i (31 points): params, 95% half-widths")
i = np.arange(31)
x = 0.1 * i
y = 2.5 * np.exp(-x**2 / 1.3**2) + 0.02 * np.sin(7 * i)
p, h = with_halfwidths(lambda x, A, b: A * np.exp(-x**2 / b**2), x, y, [1, 1])
print(" ".join(f"{v:.10g}" for v in p), "|", " ".join(f"{v:.10g}" for v in h))

section("quadratic p0 x^2 + p1 x + p2, x = -2 + 0.25 i (17 points): params, half-widths")
i = np.arange(17)
x = -2 + 0.25 * i
y = 0.5 * x**2 - 1.2 * x + 0.3 + 0.05 * np.cos(3 * i)
quad = lambda x, a, b, c: a * x**2 + b * x + c
p, h = with_halfwidths(quad, x, y, [1, 0, 0])
print(" ".join(f"{v:.12g}" for v in p), "|", " ".join(f"{v:.12g}" for v in h))
pb, _ = optimize.curve_fit(quad, x, y, p0=[0.2, 0, 0], bounds=([0, -10, -10], [0.4, 10, 10]))
print("bounded p0 in [0, 0.4]:", " ".join(f"{v:.12g}" for v in pb))

section("normal cdf fit on x = 0.2 i (21 points), y = Phi((x - 2)/sqrt(0.5)) + 0.003 sin(5 i)")
i = np.arange(21)
x = 0.2 * i
y = stats.norm.cdf(x, 2, math.sqrt(0.5)) + 0.003 * np.sin(5 * i)
p, h = with_halfwidths(lambda x, m, v: stats.norm.cdf(x, m, np.sqrt(v)), x, y, [1.5, 1])
print(" ".join(f"{v:.10g}" for v in p), "|", " ".join(f"{v:.10g}" for v in h))

# ---------------------------------------------------------------- descriptive statistics
section("simple statistics")
data = np.array([2.3, 4.1, 3.3, 5.9, 1.2, 4.4, 3.8, 2.9, 6.7, 3.1, 4.9, 2.2])
n = len(data)
m = data.mean()
s2 = data.var(ddof=1)
t = stats.t.ppf(0.975, n - 1)
print("mean var skew excess", m, s2, stats.skew(data), stats.kurtosis(data))
print("mean limits", m - t * math.sqrt(s2 / n), m + t * math.sqrt(s2 / n))
print("var limits", (n - 1) * s2 / stats.chi2.ppf(0.975, n - 1), (n - 1) * s2 / stats.chi2.ppf(0.025, n - 1))
med = np.median(data)
print("median mad", med, np.median(np.abs(data - med)))
t90 = stats.t.ppf(0.95, n - 1)
print("mean limits at 90%", m - t90 * math.sqrt(s2 / n), m + t90 * math.sqrt(s2 / n))

# ---------------------------------------------------------------- distributions
section("distributions")
print("t.ppf(0.975, 10)", stats.t.ppf(0.975, 10), "t.ppf(0.95, 10)", stats.t.ppf(0.95, 10))
print("poisson.pmf(150, 150)", stats.poisson.pmf(150, 150))
print("poisson.pmf(3, 2.5)", stats.poisson.pmf(3, 2.5))
print("binom.pmf(150, 300, 0.5)", stats.binom.pmf(150, 300, 0.5))
print("binom.pmf(3, 10, 0.3)", stats.binom.pmf(3, 10, 0.3))
print("poisson.ppf(0.9, 10)", stats.poisson.ppf(0.9, 10), "ppf(0.5, 3.2)", stats.poisson.ppf(0.5, 3.2),
      "ppf(0.999, 100)", stats.poisson.ppf(0.999, 100))
print("norm.pdf(1.3, 0.5, sqrt 2)", stats.norm.pdf(1.3, 0.5, math.sqrt(2.0)))
print("weibull_min.pdf(1.7, 2.2, scale 1.5)", stats.weibull_min.pdf(1.7, 2.2, scale=1.5))
print("norm.cdf(0.7, 0.2, sqrt 0.8)", stats.norm.cdf(0.7, 0.2, math.sqrt(0.8)))
print("gammaincc(3.5, 2.0)", special.gammaincc(3.5, 2.0), "gammaincc(3.5, 7.0)", special.gammaincc(3.5, 7.0),
      "gammaincc(400, 390)", special.gammaincc(400, 390))
print("gammainc(2.5, 1.5)", special.gammainc(2.5, 1.5))
print("gammaln(4.5)", special.gammaln(4.5), "gammaln(0.3)", special.gammaln(0.3))
print("upper gamma(1e-4, 0.37)", special.gammaincc(1e-4, 0.37) * special.gamma(1e-4))
p = np.array([0.5, 0.3, 0.2])
r = np.array([0.4, 0.4, 0.2])
print("KL(p||r)", np.sum(p * np.log(p / r)), "entropy(p, r)", stats.entropy(p, r))

# ---------------------------------------------------------------- Bessel and Kelvin
section("Bessel J")
for n, x in [(1, -2.0), (0, 10000.0), (1, 10000.0), (0, 1.0), (3, 2.5), (-3, 2.5), (7, 0.3), (2, 40.0),
             (5, 2.404825557695773), (10, 5.520078110286311), (20, 8.0), (4, 150.0), (12, 3.0)]:
    print(f"J({n}, {x}) = {special.jv(n, x):.16g}")

section("Kelvin ker0 kei0")
for x in [0.01, 0.1, 0.5, 1.0, 2.0, 3.5, 5.0, 8.0, 10.0, 11.9, 12.1, 15.0, 20.0, 30.0]:
    print(f"{{{x}, {special.ker(x):.16g}, {special.kei(x):.16g}}},")

# ---------------------------------------------------------------- the 15-bit generator
section("15-bit generator from seed 12345: state = 214013 state + 2531011 mod 2^32, (state >> 16) & 0x7fff")
state = 12345
values = []
for _ in range(8):
    state = (state * 214013 + 2531011) % 2**32
    values.append((state >> 16) & 0x7FFF)
print(values)
print("RandUniform(-1, 3):", [(-1 + v * 4 / 32768) for v in values[:3]])
