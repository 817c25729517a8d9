#!/usr/bin/python3
"""Reference numbers for tests/seismicity/self_excite_test.cpp, computed straight from the model
definitions with numpy and scipy (kernel integrals by scipy.integrate.quad where the model has no
closed form in the program's own terms).

  ./etas_reference.py objectives   -2 ln L + 2k of every model on eight hand events
  ./etas_reference.py gradients    central differences of ln L in the fit variables
  ./etas_reference.py simulate     writes tests/data/etas/simulated.txt (run from the repository root)
  ./etas_reference.py fit          scipy Powell and Nelder-Mead on model 13 of the simulated catalogue
  ./etas_reference.py reports      the report texts with Python's printf formatting
  ./etas_reference.py large        ln L of 1500 formula events (the parallel loops)
  ./etas_reference.py bench FILE   times one numpy ln L of the events in FILE (t m per line)
"""
import sys
import time

import numpy as np
from scipy import integrate, optimize

T_HAND = np.array([0.0, 0.7, 1.1, 1.15, 2.9, 3.4, 5.0, 6.2])
M_HAND = np.array([0.5, 1.2, 0.0, 0.3, 2.0, 0.1, 0.8, 0.4])
BG_HAND = np.array([0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2])

SETS = [
    dict(R0=0.8, K0=0.15, alfa=1.1, c=0.02, p=1.2, p1=0.3, p2=-0.2, p3=0.1, a0=0.4, a1=0.1, beta=1.5,
         A1=0.2, B1=0.1, period=2.0),
    dict(R0=1.3, K0=0.05, alfa=0.6, c=0.3, p=1.0, p1=-0.4, p2=0.5, p3=-0.2, a0=0.2, a1=-0.05, beta=0.7,
         A1=0.05, B1=0.3, period=9.0),
    dict(R0=0.5, K0=0.3, alfa=2.0, c=0.005, p=1.0000005, p1=0.1, p2=0.1, p3=0.1, a0=0.9, a1=0.3,
         beta=3.0, A1=0.4, B1=0.0, period=1.5),
]


def etas_kernel_sums(t, m, q):
    """lambda_i minus the background: K0 sum_{j<i} exp(alfa m_j) (t_i - t_j + c)^-p."""
    d = t[:, None] - t[None, :] + q["c"]
    lower = np.tril(np.ones((len(t), len(t)), dtype=bool), -1)
    w = np.where(lower, np.exp(q["alfa"] * m)[None, :] * np.where(lower, d, 1.0) ** (-q["p"]), 0.0)
    return q["K0"] * w.sum(axis=1)


LOG_FORM_NEAR_ONE = False


def omori_integral(D, c, p):
    if LOG_FORM_NEAR_ONE and abs(p - 1) < 1e-6:
        return np.log(D + c) - np.log(c)
    return integrate.quad(lambda s: (s + c) ** (-p), 0.0, D, epsabs=1e-14, epsrel=1e-13)[0]


def etas_triggered(t, m, q, te):
    return q["K0"] * sum(np.exp(q["alfa"] * mi) * omori_integral(te - ti, q["c"], q["p"]) for ti, mi in zip(t, m))


def exp_kernel_integral(D, q, linear):
    a1 = q["a1"] if linear else 0.0
    return integrate.quad(lambda s: (q["a0"] + a1 * s) * np.exp(-q["beta"] * s), 0.0, D, epsabs=1e-14,
                          epsrel=1e-13)[0]


def loglik(model, q, t=T_HAND, m=M_HAND, bg=BG_HAND):
    n = len(t)
    T = t[-1] - t[0]
    te = t[0] + T
    trend = lambda u: q["R0"] + q["p1"] * u + q["p2"] * u ** 2 + q["p3"] * u ** 3
    trend_integral = (q["R0"] + q["p1"] / 2 + q["p2"] / 3 + q["p3"] / 4) * T
    if model == 0:
        return n * np.log(q["R0"]) - q["R0"] * T
    if model == 1:
        return np.sum(np.log(trend(t / T))) - trend_integral
    if model in (2, 3, 4, 5):
        linear = model in (3, 5)
        # Model 2: the first event is the origin, not a parent; models 3-5: every event is a parent.
        parents = range(1, n) if model == 2 else range(n)
        targets = range(1, n) if model in (2, 3) else range(n)
        s = 0.0
        for i in targets:
            k = sum((q["a0"] + (q["a1"] if linear else 0) * (t[i] - t[j])) * np.exp(-q["beta"] * (t[i] - t[j]))
                    for j in parents if j < i)
            b = q["R0"] if model in (2, 3) else trend(t[i] / T)
            s += np.log(b + k)
        integral = (q["R0"] * T if model in (2, 3) else trend_integral)
        integral += sum(exp_kernel_integral(te - t[j], q, linear) for j in parents)
        return s - integral
    lam_trig = etas_kernel_sums(t, m, q)
    trig = etas_triggered(t, m, q, te)
    if model in (6, 7, 8, 9, 13):
        return np.sum(np.log(q["R0"] + lam_trig)) - q["R0"] * T - trig
    if model in (10, 11, 12):
        B = np.sum(np.diff(t) * bg[:-1])
        return np.sum(np.log(bg + lam_trig)) - B - trig
    if model == 14:
        u = t / te
        b = q["R0"] + q["p1"] * u + q["p2"] * u ** 2 + q["p3"] * u ** 3
        return np.sum(np.log(b + lam_trig)) - (T * q["R0"] + te * (q["p1"] / 2 + q["p2"] / 3 + q["p3"] / 4)) - trig
    if model == 19:
        w = 2 * np.pi / q["period"]
        b = lambda x: q["R0"] + q["A1"] * np.sin(w * x) + q["B1"] * np.cos(w * x)
        B = integrate.quad(b, t[0], te, epsabs=1e-14, epsrel=1e-13, limit=200)[0]
        return np.sum(np.log(b(t) + lam_trig)) - B - trig
    if model == 20:
        P = q["period"]
        f = np.sqrt(t) - np.where(t > P, np.sqrt(np.maximum(t - P, 0)), 0.0)
        # The program integrates sqrt(t) with the factor 0.6667 for 2/3.
        B = T * q["R0"] + 0.6667 * q["A1"] * (T ** 1.5 - ((T - P) ** 1.5 if T > P else 0.0))
        return np.sum(np.log(q["R0"] + q["A1"] * f + lam_trig)) - B - trig
    raise ValueError(model)


K_OF = {0: 1, 1: 4, 2: 3, 3: 4, 4: 6, 5: 7, 6: 1, 7: 3, 8: 3, 9: 4, 10: 1, 11: 3, 12: 4, 13: 5, 14: 8, 19: 7,
        20: 6}


def objectives():
    for si, q in enumerate(SETS):
        row = [-2 * loglik(model, q) + 2 * K_OF[model] for model in sorted(K_OF)]
        print("set %d: {%s}," % (si, ", ".join("%.12g" % v for v in row)))
    # The gradient-free cores take the log form of the Omori integral at |p - 1| < 1e-6 (set 2).
    global LOG_FORM_NEAR_ONE
    LOG_FORM_NEAR_ONE = True
    q = SETS[2]
    row = [-2 * loglik(model, q) + 2 * K_OF[model] for model in range(6, 14)]
    print("set 2, log form, models 6-13: {%s}," % ", ".join("%.12g" % v for v in row))
    LOG_FORM_NEAR_ONE = False
    print("single event, R0 = 0.8: ln L = %.15g" % np.log(0.8))


# ---- gradients: ln L of the four gradient cores as a function of the fit variables ----

GRAD_VARS = {
    13: ["R0", "K0", "alfa", "p", "c"],
    14: ["R0", "K0", "alfa", "p", "c", "p1", "p2", "p3"],
    19: ["R0", "K0", "alfa", "p", "c", "A1", "B1"],
    20: ["R0", "K0", "alfa", "p", "c", "A1"],
}
DIRECT = {"p1", "p2", "p3"}


def closed_loglik(model, q):
    """The same ln L as loglik, with the Omori integral in closed form (smooth through p = 1)."""
    t, m = T_HAND, M_HAND
    T = t[-1] - t[0]
    te = t[0] + T
    q1 = 1 - q["p"]
    lu, lc = np.log(te - t + q["c"]), np.log(q["c"])
    F = (np.expm1(q1 * lu) - np.expm1(q1 * lc)) / q1 if q1 != 0 else lu - lc
    trig = q["K0"] * np.sum(np.exp(q["alfa"] * m) * F)
    lam_trig = etas_kernel_sums(t, m, q)
    if model == 13:
        b, B = q["R0"], q["R0"] * T
    elif model == 14:
        u = t / te
        b = q["R0"] + q["p1"] * u + q["p2"] * u ** 2 + q["p3"] * u ** 3
        B = T * q["R0"] + te * (q["p1"] / 2 + q["p2"] / 3 + q["p3"] / 4)
    elif model == 19:
        w = 2 * np.pi / q["period"]
        b = q["R0"] + q["A1"] * np.sin(w * t) + q["B1"] * np.cos(w * t)
        B = T * q["R0"] + q["A1"] * (1 - np.cos(w * te)) / w + q["B1"] * np.sin(w * te) / w
    else:
        P = q["period"]
        b = q["R0"] + q["A1"] * (np.sqrt(t) - np.where(t > P, np.sqrt(np.maximum(t - P, 0)), 0.0))
        B = T * q["R0"] + 0.6667 * q["A1"] * (T ** 1.5 - ((T - P) ** 1.5 if T > P else 0.0))
    return np.sum(np.log(b + lam_trig)) - B - trig


def gradients():
    for si, q in enumerate(SETS[:2]):
        for model, names in GRAD_VARS.items():
            x0 = np.array([q[v] if v in DIRECT else np.sqrt(q[v]) for v in names])

            def f(x):
                r = dict(q)
                for v, xv in zip(names, x):
                    r[v] = xv if v in DIRECT else xv * xv
                return closed_loglik(model, r)

            g = []
            for i in range(len(x0)):
                h = 1e-5 * max(1.0, abs(x0[i]))
                xp, xm = x0.copy(), x0.copy()
                xp[i] += h
                xm[i] -= h
                g.append((f(xp) - f(xm)) / (2 * h))
            print("set %d model %d: lnL %.15g grad {%s}" % (si, model, f(x0), ", ".join("%.12g" % v for v in g)))


# ---- simulation by thinning, and the scipy fits ----

TRUE = dict(R0=0.5, K0=0.02, alfa=1.0, c=0.01, p=1.2)
B_VALUE_BETA = np.log(10.0)  # Gutenberg-Richter b = 1


def simulate(path):
    rng = np.random.default_rng(20261227)
    tend = 400.0
    ts, ms = [], []
    t = 0.0

    def intensity(x):
        if not ts:
            return TRUE["R0"]
        a = np.array(ts)
        return TRUE["R0"] + TRUE["K0"] * np.sum(np.exp(TRUE["alfa"] * np.array(ms)) * (x - a + TRUE["c"]) ** (-TRUE["p"]))

    while True:
        bound = intensity(t)  # the intensity only decays until the next event
        t += rng.exponential(1.0 / bound)
        if t > tend:
            break
        if rng.uniform() * bound <= intensity(t):
            ts.append(t)
            ms.append(rng.exponential(1.0 / B_VALUE_BETA))
    with open(path, "w") as fh:
        fh.write("# ETAS thinning simulation: R0 %(R0)g K0 %(K0)g alfa %(alfa)g c %(c)g p %(p)g, Mc 0, b 1\n" % TRUE)
        for a, b in zip(ts, ms):
            fh.write("%.9f %.6f\n" % (a, b))
    print("wrote %d events to %s" % (len(ts), path))


def read_events(path):
    data = np.loadtxt(path, comments="#")
    return data[:, 0] - data[0, 0], data[:, 1]


def model13_objective(x, t, m):
    """-2 ln L + 10 with the program's gradient-free form (closed Omori integral, log form near 1)."""
    R0, K0, alfa, p, c = x * x
    if not (R0 > 0 and 0 <= alfa <= 3 and 1e-5 <= c <= 1 and 0.5 <= p <= 2):
        return 2e30 + 10
    T = t[-1] - t[0]
    D = t[0] + T - t
    F = np.log(D + c) - np.log(c) if abs(p - 1) < 1e-6 else ((D + c) ** (1 - p) - c ** (1 - p)) / (1 - p)
    lam = R0 + etas_kernel_sums(t, m, dict(K0=K0, alfa=alfa, c=c, p=p))
    return -2 * (np.sum(np.log(lam)) - R0 * T - K0 * np.sum(np.exp(alfa * m) * F)) + 10


def fit(path):
    t, m = read_events(path)
    n = len(t)
    rate = n / (t[-1] - t[0])
    # R0, K0, alfa, p, c: half the mean rate and round values between the reset start and the truth.
    start = np.sqrt([rate / 2, 0.01, 1.5, 1.1, 0.05])
    print("n %d rate %.12g" % (n, rate))
    best = None
    settings = {"Powell": dict(xtol=1e-9, ftol=1e-11, maxiter=40000, maxfev=40000),
                "Nelder-Mead": dict(xatol=1e-9, fatol=1e-11, maxiter=40000, maxfev=40000)}
    for method, options in settings.items():
        r = optimize.minimize(model13_objective, start, args=(t, m), method=method, options=options)
        theta = r.x ** 2
        print("%s: objective %.10g R0 %.8g K0 %.8g alfa %.8g p %.8g c %.8g" % ((method, r.fun) + tuple(theta)))
        if best is None or r.fun < best.fun:
            best = r
    # Standard errors from the observed information (central differences of -ln L in the parameters).
    theta = best.x ** 2
    nll = lambda th: model13_objective(np.sqrt(th), t, m) / 2
    k = len(theta)
    H = np.zeros((k, k))
    h = 1e-4 * theta
    for i in range(k):
        for j in range(k):
            def at(si, sj):
                v = theta.copy()
                v[i] += si * h[i]
                v[j] += sj * h[j]
                return nll(v)
            H[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * h[i] * h[j])
    se = np.sqrt(np.diag(np.linalg.inv(H)))
    print("standard errors R0 %.6g K0 %.6g alfa %.6g p %.6g c %.6g" % tuple(se))


# ---- report texts ----

NAMES = ["00:Poison(R0)", "01:Trend(R0,p1,p2,p3)", "02:SE(R0,a0,b)", "03:SE(R0,a0,a1,b)",
         "04:T+SE(R0,p1,p2,p3,a0,b)", "05:T+SE(R0,p1,p2,p3,a0,a1,b)", "06:ETAS(R0)|K,a,c,p",
         "07:ETAS(R0,K,a)|c,p", "08:ETAS(R0,K,p)|a,c", "09:ETAS(R0,K,a,p)|c", "10:ETAS(K)|R0,a,c,p",
         "11:ETAS(K,a,p)|R0,c", "12:ETAS(K,a,c,p)|R0", "13:ETAS(R0,K,a,c,p)", "14:ETAS(R0,p1,p2,p3,K,a,c,p)",
         "15:ETAS(R0(Spline),K,a,c,p)", "16:ETAS(R0(t),K,a,p)|c", "17:ETAS(R0(t),K)|a,c,p",
         "18:ETAS(R0(t),K,a,c,p)", "19:ETAS(R0, A1*Sin(wt)+B1Cos(wt),K,a,c,p)",
         "20:ETAS(R0, A1*[sqrt(t)-sqrt(t-T),K,a,c,p)"]

REPORT = dict(n=123, Mc=2.5, R0=0.123456, fs=45.67, p1=0.25, p2=-0.5, p3=0.125, a0=1.5, a1=0.75, beta=2.25,
              K0=0.0123, alfa=1.2345, c=0.012345, p=1.0987, A1=0.3, B1=-0.2, aic=1234.5678)


def reports():
    r = REPORT
    etas_fit = ", K0=%f, alfa=%5.3f, c=%.5f, p=%4.2f\n"
    kacp = (r["K0"], r["alfa"], r["c"], r["p"])
    trend = ", p1=%f, p2=%f, p3=%f\n" % (r["p1"], r["p2"], r["p3"])
    lines = {
        1: trend,
        2: ", a0=%f, beta=%f\n" % (r["a0"], r["beta"]),
        3: ", a0=%f, a1=%f, beta=%f. \n" % (r["a0"], r["a1"], r["beta"]),
        4: trend + ", a0=%f, beta=%f\n" % (r["a0"], r["beta"]),
        5: trend + ", a0=%f, a1=%f, beta=%f\n" % (r["a0"], r["a1"], r["beta"]),
        6: ", K0:=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n" % kacp,
        7: ", K0=%f, alfa=%5.3f, c:=%.5f, p:=%4.2f\n" % kacp,
        8: ", K0=%f, alfa:=%5.3f, c:=%.5f, p=%4.2f\n" % kacp,
        9: ", K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n" % kacp,
        11: ", K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n" % kacp,
        12: etas_fit % kacp,
        13: etas_fit % kacp,
        14: trend + etas_fit % kacp,
        15: "SPLINE:\n" + etas_fit % kacp,
        16: "time-varying Rmd0:\n" + ", K0=%f, alfa=%5.3f, c:=%.5f, p=%4.2f\n" % kacp,
        17: "time-varying Rmd0:\n" + ", K0=%f, alfa:=%5.3f, c:=%.5f, p:=%4.2f\n" % kacp,
        18: "time-varying Rmd0:\n" + etas_fit % kacp,
        19: " + periodicity(A1=%f, B1=%f):\n" % (r["A1"], r["B1"]) + etas_fit % kacp,
        20: " + injection(A1=%f):\n" % r["A1"] + etas_fit % kacp,
    }
    for model in range(21):
        s = "%s\nN=%d " % (NAMES[model], r["n"])
        if model in (11, 12):
            s += "(M>=%3.1f)\np0:=%f(%4.1f)" % (r["Mc"], r["R0"], r["fs"])
        elif model == 15:
            s += "(M>=%3.1f)\nRmd_0(t)(SPLINE), p0=%4.1f" % (r["Mc"], r["fs"])
        elif model in (16, 17, 18):
            s += "(M>=%3.1f)\nRmd_0(t), p0=%4.1f" % (r["Mc"], r["fs"])
        else:
            s += "(M>=%3.1f)\np0=%f(%4.1f)" % (r["Mc"], r["R0"], r["fs"])
        s += lines.get(model, "") + "AIC=%f" % r["aic"]
        print('    "%s",' % s.replace("\n", "\\n"))


def large():
    """1500 events, enough for the event loops to run on several threads."""
    i = np.arange(1500)
    t = 0.5 * i + 0.2 * np.sin(i)
    m = 0.3 * (i % 5)
    q = dict(R0=0.5, K0=0.02, alfa=1.0, c=0.01, p=1.2)
    T = t[-1] - t[0]
    D = t[0] + T - t
    F = ((D + q["c"]) ** (1 - q["p"]) - q["c"] ** (1 - q["p"])) / (1 - q["p"])
    lam = q["R0"] + etas_kernel_sums(t, m, q)
    print("large: lnL %.15g" % (np.sum(np.log(lam)) - q["R0"] * T - q["K0"] * np.sum(np.exp(q["alfa"] * m) * F)))


def bench(path):
    data = np.loadtxt(path)
    t, m = data[:, 0], data[:, 1]
    q = dict(R0=0.5, K0=0.02, alfa=1.0, c=0.01, p=1.2)
    T = t[-1] - t[0]
    D = t[0] + T - t
    e = np.exp(q["alfa"] * m)
    begin = time.perf_counter()
    # Row blocks keep the n x n kernel matrix out of memory.
    s = 0.0
    for lo in range(0, len(t), 500):
        hi = min(lo + 500, len(t))
        d = t[lo:hi, None] - t[None, :] + q["c"]
        mask = np.arange(len(t))[None, :] < np.arange(lo, hi)[:, None]
        w = np.where(mask, e[None, :] * np.where(mask, d, 1.0) ** (-q["p"]), 0.0)
        s += np.sum(np.log(q["R0"] + q["K0"] * w.sum(axis=1)))
    F = ((D + q["c"]) ** (1 - q["p"]) - q["c"] ** (1 - q["p"])) / (1 - q["p"])
    lnl = s - q["R0"] * T - q["K0"] * np.sum(e * F)
    print("%.12g %.9g" % (lnl, time.perf_counter() - begin))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "objectives"
    if what == "objectives":
        objectives()
    elif what == "gradients":
        gradients()
    elif what == "simulate":
        simulate("tests/data/etas/simulated.txt")
    elif what == "fit":
        fit("tests/data/etas/simulated.txt")
    elif what == "large":
        large()
    elif what == "reports":
        reports()
    elif what == "bench":
        bench(sys.argv[2])
