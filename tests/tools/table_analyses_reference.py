#!/usr/bin/python3
"""References of the table analyses.

Spectra: numpy.fft of a 1024-row sine (10 samples per period, dt = 0.1) plus 0.5; with the series
as real parts the program's transform (exp(+i)) is the complex conjugate of numpy's, so its phase
is minus numpy's angle. ASD = |X| dt / H, PSD = |X|^2 dt / H^2, H = 512; row 0 halved.

AR: an AR(2) series of 1024 values driven by a 15-bit LCG, fitted by statsmodels AutoReg (order 2,
the order AIC selects; the mean removed); its spectrum sigma^2 / |1 - a1 e^{-iw} - a2 e^{-2iw}|^2 / nf
at the frequencies k / (2 nf), nf = 512.

Densities: scipy.optimize.curve_fit of scipy.stats pmf / pdf (binomial n = 10, normal, Poisson,
Weibull) in bin units to the observed fractions of the fixture's histogram.
"""
import numpy as np
from scipy import stats
from scipy.optimize import curve_fit

# ---- spectra ----
n, dt, h = 1024, 0.1, 512
t = np.arange(n) * dt
y = np.sin(2 * np.pi * t) + 0.5
X = np.fft.fft(y)
psd = np.abs(X[:h]) ** 2 * dt / h ** 2
asd = np.abs(X[:h]) * dt / h
psd[0] /= 2
asd[0] /= 2
print("peak row", int(np.argmax(psd[1:]) + 1))
for r in (0, 1, 100, 102, 103):
    print("row %d psd %.10e asd %.10e phase %.8f" % (r, psd[r], asd[r], -np.degrees(np.angle(X[r]))))

# ---- AR ----
from statsmodels.tsa.ar_model import AutoReg, ar_select_order


def lcg_series(n):
    """z_i = 1.2 z_{i-1} - 0.6 z_{i-2} + u_i, u_i uniform in [-0.5, 0.5) from the 15-bit LCG
    state = 214013 state + 2531011 (mod 2^32), u = ((state >> 16) & 0x7fff) / 32768 - 0.5, seed 1."""
    state, z = 1, np.zeros(n)
    for i in range(n):
        state = (state * 214013 + 2531011) % 2 ** 32
        u = ((state >> 16) & 0x7FFF) / 32768.0 - 0.5
        z[i] = (1.2 * z[i - 1] - 0.6 * z[i - 2] if i >= 2 else 0.0) + u
    return z


z = lcg_series(1024)
zc = z - z.mean()
print("aic lags", ar_select_order(zc, maxlag=50, ic="aic", trend="n", old_names=False).ar_lags)
res = AutoReg(zc, lags=2, trend="n", old_names=False).fit()
a1, a2 = res.params
sigma2 = res.sigma2
nf = 512
for k in (0, 64, 96, 128, 256, 512):
    w = np.pi * k / nf
    a = 1 - a1 * np.exp(-1j * w) - a2 * np.exp(-2j * w)
    print("ar k %d %.8e" % (k, sigma2 / abs(a) ** 2 / nf))

# ---- densities ----
values = np.array([1.2, 2.5, 2.7, 3.1, 3.3, 3.6, 3.8, 4.1, 4.2, 4.4, 4.5, 4.7, 4.9, 5.0, 5.2, 5.3,
                   5.5, 5.8, 6.1, 6.4, 6.6, 7.0, 7.3, 8.1, 9.2])
counts, _ = np.histogram(values, bins=10, range=(0, 10))
frac = counts / counts.sum()
k = np.arange(10)
m = (k * counts).sum() / counts.sum()
pb, _ = curve_fit(lambda x, q: stats.binom.pmf(x, 10, q / 10), k, frac, p0=[m])
pn, _ = curve_fit(lambda x, mu, var: stats.norm.pdf(x, mu, np.sqrt(var)), k, frac, p0=[m, m * (1 - m / 10)])
pp, _ = curve_fit(lambda x, lam: stats.poisson.pmf(x, lam), k, frac, p0=[m])
print("mean bin %.8f" % m)
print("binomial %.6f normal %.6f %.6f poisson %.6f" % (pb[0], pn[0], pn[1], pp[0]))
