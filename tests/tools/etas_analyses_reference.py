#!/usr/bin/python3
"""Reference numbers for tests/seismicity/etas_analyses_test.cpp (numpy/scipy, run with Debian's python3)."""
import numpy as np
from scipy import stats
from scipy.interpolate import make_lsq_spline

np.set_printoptions(precision=17)


def kernel_sum(t, times, mags, K0, alfa, c, p):
    return sum(K0 * np.exp(alfa * m) * (t - tj + c) ** (-p) for tj, m in zip(times, mags) if tj < t or True)


def tidal(t, A1, weights):
    x = 2 * np.pi * t
    periods = (0.5, 0.52, 1.0, 1.08)
    return A1 * sum(w * np.sin(x / q) for w, q in zip(weights, periods))


print("# intensity: R0 0.5, p1 0.1, p2 -0.02, p3 0.003, A1 0.7, two parents, t = 2.3")
times = [0.0, 1.0]
mags = [0.5, 1.0]
K0, alfa, c, p = 0.1, 1.2, 0.05, 1.1
t = 2.3
base = 0.5 + 0.1 * t - 0.02 * t**2 + 0.003 * t**3 + kernel_sum(t, times, mags, K0, alfa, c, p)
for period, w in ((-1, (1.0, 0.6, 0.6, 0.4)), (-2.4, (0.65,) * 4), (-3, (0, 0, 0, 0)), (0.0, (0.6, 1.0, 0.4, 0.6))):
    print(f"period {period}: {base + tidal(t, 0.7, w)!r}")
print("periodic A1 0.7 B1 -0.3 period 0.8 A2 0.2 B2 0.1 period2 3:",
      repr(base + 0.7 * np.sin(2 * np.pi * t / 0.8) - 0.3 * np.cos(2 * np.pi * t / 0.8)
           + 0.2 * np.sin(2 * np.pi * t / 3) + 0.1 * np.cos(2 * np.pi * t / 3)))

print("# three events: R0 0.4, K0 0.2, alfa 1.0, c 0.01, p 1.2; t 0, 0.5, 0.8; relative m 1.0, 0.2, 0.0")
t3 = [0.0, 0.5, 0.8]
m3 = [1.0, 0.2, 0.0]
R0, K0, alfa, c, p = 0.4, 0.2, 1.0, 0.01, 1.2
for i in range(1, 3):
    terms = [K0 * np.exp(alfa * m3[j]) * (t3[i] - t3[j] + c) ** (-p) for j in range(i)]
    lam = R0 + sum(terms)
    print(f"event {i}: prob {sum(terms) / lam!r}, matrix {[x / lam for x in terms]!r}")

print("# Kolmogorov-Smirnov: 99.9 % critical distance of one sample")
for n in (400, 300):
    print(n, repr(stats.kstwo.ppf(0.999, n)))

# Window background: n = 2w + 3 events, w = 2.
print("# window background, w = 2, n = 7: R0 start 0.8, K0 0.05, alfa 1.0, c 0.01, p 1.1")
tw = np.array([0.0, 0.4, 1.3, 1.5, 2.8, 3.1, 4.6])
mw = np.array([0.3, 1.1, 0.0, 0.6, 0.2, 0.9, 0.4])
bg = np.full(7, 0.8)
K0, alfa, c, p = 0.05, 1.0, 0.01, 1.1


def window(t, m, bg, w, K0, alfa, c, p):
    n = len(t)
    prob = np.empty(n)
    for k in range(n):
        lam = bg[k] + sum(K0 * np.exp(alfa * m[j]) * (t[k] - t[j] + c) ** (-p) for j in range(k))
        prob[k] = bg[k] / lam
    out = bg.copy()
    for k in range(w + 1, n - w - 1):
        out[k] = 2 * prob[k - w:k + w + 1].sum() / (t[k + w] + t[k + w + 1] - t[k - w] - t[k - w - 1])
    out[:w + 1] = out[w + 1]
    out[n - w - 1:] = out[n - w - 2]
    return prob, out


prob, out = window(tw, mw, bg, 2, K0, alfa, c, p)
print("prob", repr(list(prob)))
print("bg", repr(out[3]))

print("# spline background: 30 events, bg_k = 0.5 + 0.4 sin(t_k), w = 2, dim 6, order 4 (cubic)")
rng = np.random.default_rng(7)
ts = np.cumsum(rng.uniform(0.1, 1.0, 30))
ts -= ts[0]
ms = np.round(rng.uniform(0.0, 1.5, 30), 2)
bgs = 0.5 + 0.4 * np.sin(ts)
print("times", ", ".join(f"{x:.17g}" for x in ts))
print("mags", ", ".join(f"{x:.17g}" for x in ms))
prob, est = window(ts, ms, bgs, 2, K0, alfa, c, p)
est = np.minimum(est, 2 * np.median(est))
order, dim = 4, 6
nbreak = dim - order + 2
breaks = np.linspace(ts[0], ts[-1], nbreak)
knots = np.r_[[ts[0]] * (order - 1), breaks, [ts[-1]] * (order - 1)]
spl = make_lsq_spline(ts, est, knots, k=order - 1)
vals = np.maximum(spl(ts), 0.0)
print("spline", ", ".join(f"{x:.17g}" for x in vals))

print("# spline undershoot: 30 events in 3 days, 8 over 5 .. 100, w = 1, K0 = 0, dim 6, order 4")
t = np.r_[np.linspace(0, 3, 30, endpoint=False), np.linspace(5, 100, 8)]
prob, est = window(t, np.zeros(len(t)), np.ones(len(t)), 1, 0.0, 1.0, 0.01, 1.1)
est = np.minimum(est, 2 * np.median(est))
knots = np.r_[[t[0]] * 3, np.linspace(t[0], t[-1], 4), [t[-1]] * 3]
v = make_lsq_spline(t, est, knots, k=3)(t)
print("lowest", v.min(), "negative values", (v < 0).sum())

print("# inter-event histogram: edges 0.5, 1.0, 1.5, 2.0; intervals on the edges and beyond")
gaps = [0.5, 1.0, 2.0, 2.5, 0.75, 1.25, 0.25, 1.5, 0.875, 1.125, 1.625, 0.625, 1.875, 0.8125]  # exact sums
t = np.r_[0.0, np.cumsum(gaps)]
edges = np.array([0.5, 1.0, 1.5, 2.0])
n = len(t)
d = np.diff(t)
counts = np.zeros(3)
for x in d:
    if x <= edges[0] or x > edges[-1]:
        continue
    counts[np.searchsorted(edges[1:], x, side="left")] += 1
w = np.diff(edges)
centre = (edges[:-1] + edges[1:]) / 2
tau = centre * n / (t[-1] - t[0])
p = counts / (counts.sum() * w)
mean = (w * tau * p).sum()
var = (w * tau**2 * p).sum() - mean**2
theta = var / mean
k = mean / theta
C = np.mean(p * tau ** (1 - k) * np.exp(-tau / theta))
print("counts", counts, "S", counts.sum())
print("tau", repr(list(tau)), "p", repr(list(p)))
print("mean", repr(mean), "variance", repr(var), "C", repr(C), "k", repr(k), "theta", repr(theta))

print("# Allan factor: 40 points, windows 1 .. 5 (T = 1.5, 2.5, 3.5, 4.5)")
rng = np.random.default_rng(11)
pts = np.sort(rng.uniform(0, 20, 40))
print("points", ", ".join(f"{x:.17g}" for x in pts))
for T in (1.5, 2.5, 3.5, 4.5):
    idx = np.floor(pts / T).astype(int)
    cnt = np.bincount(idx)
    W = idx[-1]
    mu = cnt[:W].sum() / W
    dd = np.diff(cnt[:W])
    s2 = ((dd - dd.sum() / (W - 1)) ** 2).sum() / (W - 1)
    print(T, repr(s2 * 0.5 / mu))

print("# space-time pairs: 12 events on a line (exact distances), brute force")
T4 = np.array([0, 0.5, 1.25, 2, 3, 3.5, 5, 6.25, 7, 8.5, 9, 10])
X4 = np.array([0, 1, 3, 2, 5, 4.5, 1, 7, 2.5, 6, 0.5, 3])
M4 = np.array([2.0, 1.0, 3.0, 1.5, 2.5, 1.0, 2.0, 3.5, 1.2, 2.2, 1.8, 2.7])
n4 = len(T4)
main = M4 >= 2.0  # mainMode 1, mainMagnitude 2
part = np.ones(n4, bool)
nR, nT, dr, dt = 4, 5, 2.0, 2.0
N = np.zeros((nT, nR))
nr = np.zeros(nR)
for j in range(n4):
    if not main[j]:
        continue
    for k in range(n4):
        if k == j or not part[k]:
            continue
        b = int(abs(X4[k] - X4[j]) / dr)
        if b < nR:
            nr[b] += 1
            c = int(abs(T4[k] - T4[j]) / dt)
            if k > j and c < nT:
                N[c, b] += 1
N /= n4 * dt
nr /= n4 * (T4[-1] - T4[0])
S = (dr * nr).sum()
nt = (dr * N).sum(axis=1)
Cg = N - nr
G = Cg / (nt - S)[:, None]
rm = (np.arange(nR) * dr * G * dr).sum(axis=1)
print("N", repr(N.tolist()))
print("nrMean", repr(nr.tolist()), "ntSum", repr(nt.tolist()))
print("G", repr(G.tolist()))
print("rMean", repr(rm.tolist()))

edges = np.array([1.0, 2, 3, 4, 5])
obs = np.zeros(4)
for j in range(n4):  # all main events, delay 3
    for i in range(j + 1, n4):
        if T4[i] - T4[j] > 3:
            break
        d = abs(X4[i] - X4[j])
        if d >= edges[0]:
            b = np.searchsorted(edges, d, side="right") - 1
            if b < 4:
                obs[b] += 1
print("observed (all main, delay 3)", obs.tolist())

delays = [1.0, 3.0, 5.0, 7.0]
R0, K0, alfa, c, p, Mc = 0.3, 0.1, 1.0, 0.01, 1.1, 1.0
m = M4 - Mc
P = np.zeros((n4, n4))
for i in range(1, n4):
    terms = K0 * np.exp(alfa * m[:i]) * (T4[i] - T4[:i] + c) ** (-p)
    P[:i, i] = terms / (R0 + terms.sum())
w = np.diff(edges)
mid = (edges[:-1] + edges[1:]) / 2
for D in delays:
    cnt = np.zeros(4)
    bare = np.zeros(4, np.float32)
    bg = np.zeros(4, np.float32)
    for j in range(n4):
        for i in range(j + 1, n4):
            if T4[i] - T4[j] > D:
                continue
            d = abs(X4[i] - X4[j])
            if d > edges[-1]:
                continue
            b = max(np.searchsorted(edges[1:], d, side="left"), 0)
            cnt[b] += 1
            bare[b] += np.float32(P[j, i])
            bg[b] += np.float32(1 - P[j, i])
    f = lambda v: (v * w * mid).sum() / (v * w).sum()
    print(f"delay {D}: tot {f(cnt)!r} bare {f(bare.astype(float))!r} bg {f(bg.astype(float))!r}")
