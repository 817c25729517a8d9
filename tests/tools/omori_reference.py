#!/usr/bin/python3
"""Reference fits for tests/seismicity/omori_test.cpp: scipy.optimize.curve_fit on synthetic modified
Omori rates and cumulative counts, half-widths with scipy.stats.t.ppf(0.975, n - k), the c scan done
with curve_fit at each trial, and the result notes of the stacked-sequence report written to
tests/data/omori/stack_notes.txt (run from the repository root)."""
import numpy as np
from scipy import optimize, stats

f32 = np.float32


def rate(t, K, c, p):
    return K * (t + c) ** (-p)


def cum(t, K, c, p):
    if abs(1 - p) < 0.001:
        return K * np.log(t / c + 1)
    return K * ((t + c) ** (1 - p) - c ** (1 - p)) / (1 - p)


def fit(model, x, y, start):
    popt, pcov = optimize.curve_fit(model, x, y, p0=start, maxfev=20000)
    r = y - model(x, *popt)
    dof = len(x) - len(popt)
    s2 = np.sum(r * r) / dof
    half = stats.t.ppf(0.975, dof) * np.sqrt(np.diag(pcov))
    return popt, half, s2


def as_f32(v):
    return np.asarray(v, dtype=f32).astype(np.float64)


# ---- direct fits: 30 points at t = 0.5 + i ----
n = 30
i = np.arange(n)
t = as_f32(0.5 + i)
yr = as_f32(rate(0.5 + i, 50.0, 0.3, 1.1) * (1 + 0.05 * np.sin(1.7 * i)) + 0.5)
yc = as_f32(np.array([cum(v, 50.0, 0.3, 1.1) for v in 0.5 + i]) * (1 + 0.02 * np.sin(2.3 * i)))
cumv = np.vectorize(cum)

cases = [
    ("fixed c rate", lambda x, K, p: rate(x, K, 0.3, p), t, yr - 0.5, [1, 0.95]),
    ("fixed p rate", lambda x, K, c: rate(x, K, c, 1.1), t, yr - 0.5, [1, 0.1]),
    ("full rate", rate, t, yr, [1, 0.1, 0.95]),
    ("fixed c cumulative", lambda x, K, p: cumv(x, K, 0.3, p), t, yc, [1, 0.95]),
    ("fixed p cumulative", lambda x, K, c: cumv(x, K, c, 1.1), t, yc, [1, 0.1]),
    ("full cumulative", lambda x, K, c, p: cumv(x, K, c, p), t, yc, [10, 0.1, 0.95]),
]
# The same rates a thousand times larger: K and p columns of the Jacobian differ by 5e4 in scale
# (cond(J^T J) above 1e7).
ybig = as_f32((rate(0.5 + i, 50.0, 0.3, 1.1) * (1 + 0.05 * np.sin(1.7 * i)) + 0.5) * 1000)
cases += [
    ("fixed c rate x1000", lambda x, K, p: rate(x, K, 0.3, p), t, ybig - 500, [1000, 0.95]),
    ("fixed p rate x1000", lambda x, K, c: rate(x, K, c, 1.1), t, ybig - 500, [1000, 0.1]),
]
for name, model, x, y, start in cases:
    popt, half, s2 = fit(model, x, y, start)
    print(name, "params", repr(popt), "half", repr(half), "s2", repr(s2))


# ---- the c scan on the shifted rates ----
def scan(x, y, cumulative):
    def trial(c):
        model = (lambda xx, K, p: cumv(xx, K, c, p)) if cumulative else (lambda xx, K, p: rate(xx, K, c, p))
        try:
            popt, half, s2 = fit(model, x, y, [1, 0.95])
        except RuntimeError:
            return None
        return s2, c, popt, half

    best = None
    c = 1e-5
    while c < 11:
        r = trial(c)
        if r and (best is None or r[0] < best[0]):
            best = r
        c *= 2
    for _ in range(2):
        cs = best[1]
        lo, hi = cs / 2, 2 * cs
        for k in range(10):
            r = trial(lo + k * (hi - lo) * 0.1)
            if r and r[0] < best[0]:
                best = r
    return best


b = scan(t, yr - 0.5, False)
print("scan c", repr(b[1]), "K, p", repr(b[2]), "s2", repr(b[0]))


# ---- stacked-sequence report notes ----
def stack_input(fore_k):
    nb, bw, seq, bg = 20, 0.5, 8, 0.4
    j = np.arange(nb)
    tc = bw * (j + 0.5)
    after = np.floor(seq * bw * (rate(tc, 30.0, 0.15, 1.05) * (1 + 0.08 * np.sin(1.3 * j)) + bg) + 0.5)
    fore = np.floor(seq * bw * (rate(tc, fore_k, 0.3, 0.9) * (1 + 0.08 * np.cos(0.7 * j)) + bg) + 0.5)
    return tc, fore, after, nb, bw, seq, bg


def side_fit(mode, x, y, y0, cumulative, c0, p0):
    y = y - y0
    if mode == 0:
        model = (lambda xx, K, p: cumv(xx, K, c0, p)) if cumulative else (lambda xx, K, p: rate(xx, K, c0, p))
        popt, half, _ = fit(model, x, y, [1, 0.95])
        return dict(K=popt[0], c=c0, p=popt[1], dK=half[0], dc=0.0, dp=half[1])
    if mode == 1:
        model = (lambda xx, K, c: cumv(xx, K, c, p0)) if cumulative else (lambda xx, K, c: rate(xx, K, c, p0))
        popt, half, _ = fit(model, x, y, [1, 0.1])
        return dict(K=popt[0], c=popt[1], p=p0, dK=half[0], dc=half[1], dp=0.0)
    s2, c, popt, half = scan(x, y, cumulative)
    return dict(K=popt[0], c=c, p=popt[1], dK=half[0], dc=0.0, dp=half[1])


def power_text(x, y, x0, y0, c0):
    lr = stats.linregress(np.log10(x - x0), np.log10(y - y0))
    return "log(n~)=log[K=%.2f(%.2f)] - [p=%.2f(%.2f)]log[t+c(:=%.4f)]" % (
        10 ** lr.intercept, lr.intercept_stderr, -lr.slope, lr.stderr, c0)


def notes(mode, fore_k):
    x, fore, after, nb, bw, seq, bg = stack_input(fore_k)
    c0, p0 = f32(0.2), f32(1.0)
    c0, p0 = float(c0), float(p0)
    x = as_f32(x)
    total = int(np.sum(fore))
    norm = f32(1.0) / (f32(seq) * f32(bw))
    fr = as_f32(f32(fore) * norm)
    ar = as_f32(f32(after) * norm)
    with_fore = total > 50
    fcum = fr.copy()
    acum = ar.copy()
    fcum[0] -= bg
    acum[0] -= bg
    fcum = as_f32(np.cumsum(as_f32(fcum)))
    acum = as_f32(np.cumsum(as_f32(acum)))
    if mode == 0:
        pa = power_text(x, ar, 0.0, bg, c0)
        if with_fore:
            return ["F.Shocks: " + power_text(x, fr, -c0, bg, c0) + "; A.Shocks: " + pa]
        return ["A.Shocks: " + pa]
    A = side_fit(mode, x, ar, bg, False, c0, p0)
    AC = side_fit(mode, x, acum, 0.0, True, c0, p0)
    g = lambda r: (r["K"], r["dK"], r["p"], r["c"], r["dc"])
    h = lambda r: (r["K"], r["dK"], r["p"], r["dp"], r["c"], r["dc"])
    if not with_fore:
        if mode == 1:
            return ["n~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)" % g(A),
                    "N~:: A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)" % g(AC)]
        return ["n~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.4f(%.4f)" % h(A),
                "N~:: A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f)" % h(AC)]
    F = side_fit(mode, x, fr, bg, False, c0, p0)
    FC = side_fit(mode, x, fcum, 0.0, True, c0, p0)
    if mode == 1:
        return ["n~:: F.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)"
                % (g(F) + g(A)),
                "N~:: F.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), p:=%.2f, c=%.4f(%.4f)"
                % (g(FC) + g(AC))]
    return ["n~:: F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); A.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), "
            "c=%.4f(%.4f)" % (h(F) + h(A)),
            "N~:: F.Shocks: K=%.2f(%.2f), p=%.2f(%.2f), c=%.2f(%.2f); A.Shoc=%.2f(%.2f), p=%.2f(%.2f), c=%.4f(%.4f)"
            % (h(FC) + h(AC))]


with open("tests/data/omori/stack_notes.txt", "w") as out:
    for fore_k, label in [(6.0, "fore"), (0.05, "nofore")]:
        x, fore, *_ = stack_input(fore_k)
        print(label, "foreshock total", int(np.sum(fore)))
        for mode in (0, 1, 2):
            for line in notes(mode, fore_k):
                out.write("%s %d\t%s\n" % (label, mode, line))
