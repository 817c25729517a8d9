#!/usr/bin/python3
"""Reference numbers for tests/wave/tsana_test.cpp (AR fits, change points, spectra, running median,
random generators). Run with Debian's python3 (python3-numpy, python3-scipy; python3-statsmodels is used
for a second opinion on the AR coefficients when it is installed). The test series come from the same
integer recurrence as the C library's rand() in both programs, so the data are bit-identical."""

import math

import numpy as np
import scipy.linalg
import scipy.ndimage
import scipy.signal


class Rand15:
    """state = state * 214013 + 2531011 (mod 2^32), value = bits 16..30."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def noise(g):
    s = 0.0
    for _ in range(12):
        s += (g.next() + 0.5) / 32768.0
    return s - 6.0


def ar_series(coefs, n, seed, scale=1.0):
    """1-based list z[0..n], z[0] unused; z(t) = sum a_j z(t-j) + scale e(t), zero start."""
    g = Rand15(seed)
    z = [0.0] * (n + 1)
    for t in range(1, n + 1):
        v = 0.0
        for j, a in enumerate(coefs, start=1):
            if t - j >= 1:
                v += a * z[t - j]
        z[t] = v + scale * noise(g)
    return z


def design(z, first_target, last_target, K):
    rows = range(first_target, last_target + 1)
    X = np.array([[z[t - j] for j in range(1, K + 1)] for t in rows]).reshape(len(rows), K)
    y = np.array([z[t] for t in rows])
    return X, y


def aic_table(X, y, K):
    N = len(y)
    out = []
    for m in range(K + 1):
        if m == 0:
            coef = np.zeros(0)
            rss = float(y @ y)
        else:
            coef, _, _, _ = np.linalg.lstsq(X[:, :m], y, rcond=None)
            res = y - X[:, :m] @ coef
            rss = float(res @ res)
        sd = rss / N
        aic = N * math.log(6.283185 * sd) + N + 2 * (m + 1)
        out.append((sd, aic, coef))
    return out


def best_of(table):
    best = 0
    for m in range(1, len(table)):
        if table[m][1] < table[best][1]:
            best = m
    return best


def ar_fit_case(name, coefs, n, seed, K):
    z = ar_series(coefs, n, seed)
    X, y = design(z, K + 1, n, K)
    table = aic_table(X, y, K)
    best = best_of(table)
    print(f"// {name}: n={n} seed={seed} K={K}")
    print(f"//   best order {best}, variance {table[best][0]!r}")
    print("//   coefficients", ", ".join(repr(float(c)) for c in table[best][2]))
    print("//   AIC", ", ".join(repr(t[1]) for t in table))
    try:
        from statsmodels.tsa.ar_model import AutoReg

        series = np.array(z[1:])
        fit = AutoReg(series, lags=best, trend="n", hold_back=K, old_names=False).fit()
        print(f"//   statsmodels AutoReg max |coef diff| {np.max(np.abs(fit.params - table[best][2])):.3g}")
    except ImportError:
        print("//   statsmodels not installed")
    return z


def yule_case(z, m):
    lmax = int(min(10.0, float(np.float32(2.0) * np.sqrt(np.float32(m)))))
    r = [sum(z[t] * z[t - i] for t in range(lmax + 1, m + 1)) for i in range(lmax + 1)]
    best = None
    for k in range(1, lmax + 1):
        c = scipy.linalg.solve_toeplitz(r[:k], r[1 : k + 1])
        res = [z[t] - sum(c[j] * z[t - 1 - j] for j in range(k)) for t in range(lmax + 1, m + 1)]
        s2 = sum(e * e for e in res) / (m - lmax)
        aic = (m - lmax) * math.log(s2) + 2 * k
        if best is None or aic < best[0]:
            best = (aic, k, s2, c)
    print(f"// Yule-Walker on the first {m}: order {best[1]}, variance {best[2]!r}")
    print("//   coefficients", ", ".join(repr(float(c)) for c in best[3]))


def best_aic(z, first, last, K):
    X, y = design(z, first, last, K)
    return min(t[1] for t in aic_table(X, y, K))


def change_point_case():
    n, K = 300, 5
    quiet = ar_series([1.3, -0.6], n, 21)
    loud = ar_series([0.2, 0.5], n, 22, 4.0)
    z = [0.0] + [quiet[t] if t <= 170 else loud[t] for t in range(1, n + 1)]
    a, b, e, f = 1, 50, n - 50, n
    curve = []
    for i in range(e - b):
        # Left of the split: targets a+K+1 .. b+i; right of it: b+i+1 .. f-1, each sample once.
        fwd = best_aic(z, a + K + 1, b + i, K)
        bwd = best_aic(z, b + i + 1, f - 1, K)
        curve.append(fwd + bwd)
    q = int(np.argmin(curve))
    print(f"// change point: n={n} K={K}, best candidate {q} (split after z({b + q}))")
    for i in (0, 60, q, len(curve) - 1):
        print(f"//   curve[{i}] = {curve[i]!r}")


def spectrum_case():
    a = [1.3, -0.6]
    sigma2, nf = 2.0, 8
    w = np.linspace(0.0, math.pi, nf + 1)
    _, h = scipy.signal.freqz([1.0], [1.0] + [-c for c in a], worN=w)
    p = sigma2 * np.abs(h) ** 2 / nf
    print("// AR spectrum (1.3, -0.6), sigma2 2, nf 8:", ", ".join(repr(float(v)) for v in p))
    print("//   log10:", ", ".join(repr(float(v)) for v in np.log10(p + 1e-25)))


def median_case():
    x = np.array([3.0, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4])
    m = scipy.ndimage.median_filter(x, size=9, mode="mirror")
    print("// running median h=4:", ", ".join(f"{v:g}" for v in m))


class Uniform:
    M1, A1, C1 = 259200, 7141, 54773
    M2, A2, C2 = 134456, 8121, 28411
    M3, A3, C3 = 243000, 4561, 51349

    def __init__(self):
        self.started = False

    @staticmethod
    def cmod(a, m):
        # C remainder: the sign of the dividend.
        return int(math.fmod(a, m))

    def value(self, s1, s2):
        return (s1 + s2 * 7.437377283274826e-6) * 3.858024691358025e-6

    def __call__(self, seed):
        if seed < 0 or not self.started:
            self.s1 = self.cmod(self.C1 - seed, self.M1)
            self.s1 = (self.A1 * self.s1 + self.C1) % self.M1
            self.s2 = self.s1 % self.M2
            self.s1 = (self.A1 * self.s1 + self.C1) % self.M1
            self.s3 = self.s1 % self.M3
            self.table = [0.0] * 98
            for j in range(1, 98):
                self.s1 = (self.A1 * self.s1 + self.C1) % self.M1
                self.s2 = (self.A2 * self.s2 + self.C2) % self.M2
                self.table[j] = self.value(self.s1, self.s2)
            self.started = True
            seed = 1
        self.s1 = (self.A1 * self.s1 + self.C1) % self.M1
        self.s2 = (self.A2 * self.s2 + self.C2) % self.M2
        self.s3 = (self.A3 * self.s3 + self.C3) % self.M3
        j = 1 + (97 * self.s3) // self.M3
        out = np.float32(self.table[j])
        self.table[j] = self.value(self.s1, self.s2)
        return out, seed


def random_case():
    u = Uniform()
    seed = -1
    values = []
    for _ in range(8):
        v, seed = u(seed)
        values.append(v)
    print("// uniform, seed -1:", ", ".join(f"{float(v):.9g}f" for v in values))
    seed = -1
    gauss = []
    while len(gauss) < 16:
        while True:
            x, seed = u(seed)
            y, seed = u(seed)
            x = np.float32(2.0) * x - np.float32(1.0)
            y = np.float32(2.0) * y - np.float32(1.0)
            r = np.float32(x * x + y * y)
            if 0.0 < r < 1.0:
                break
        f = np.float32(math.sqrt(-2.0 * math.log(float(r)) / float(r)))
        gauss.append(np.float32(y * f))
        gauss.append(np.float32(x * f))
    print("// gaussian, seed -1:", ", ".join(f"{float(v):.9g}f" for v in gauss))


if __name__ == "__main__":
    z2 = ar_fit_case("AR(2)", [1.3, -0.6], 600, 11, 10)
    ar_fit_case("AR(4)", [0.8, -0.5, 0.3, -0.2], 800, 12, 12)
    yule_case(z2, 64)
    change_point_case()
    spectrum_case()
    median_case()
    random_case()
