#!/usr/bin/python3
"""Reference rows of the two vibrator-source stacks of dropped files (tests/formats/trace_section_test.cpp).

    /usr/bin/python3 tests/tools/vibseis_stack_reference.py

Three records of four traces, 200 samples at 1 ms: traces 0..2 are delayed, scaled copies of the sweep
(trace 3) plus a small ripple, float32 values of closed formulas that the test writes too. Each receiver
trace is correlated with the sweep, normalised by the sweep's largest sample (the two first and two last
left out), over the FFT length 256 with the lags wrapped as the record's correlation wraps them:
numpy.correlate of the trace repeated twice with the zero-padded sweep. The first L = 100 lags of each
correlation are summed over the records (the plain stack), or weighted by the inverse mean power in
windows of 2K + 1 = 11 samples (window sums computed directly, edges as the program fills them) and
divided by the sum of the weights (the diversity stack). Prints samples 0, 9, ..., 99 of the three
output traces of each stack as C++ initialisers.
"""
import numpy as np

N, NFFT, L, K, FILES = 200, 256, 100, 5, 3
k = np.arange(N)
sweep = (1000.0 * np.sin(0.1 * k + 0.0015 * k * k)).astype(np.float32)


def trace(t, i):
    a = (1.0 + 0.5 * t) * (1.0 + 0.3 * i)
    d = 10 + 7 * t + 3 * i
    x = 50.0 * np.sin(1.7 * k + t + 2 * i)
    x[d:] += a * sweep[: N - d].astype(np.float64)
    return x.astype(np.float32)


def correlated(x):
    r = np.zeros(NFFT)
    r[:N] = sweep.astype(np.float64) / sweep[2:N - 2].max()
    padded = np.zeros(NFFT)
    padded[:N] = x
    return np.correlate(np.concatenate([padded, padded]), r, "valid")[:N]


def weights(x):
    w = np.zeros(L)
    for m in range(K, L - K):
        w[m] = (2 * K + 1) / (np.sum(x[m - K:m + K + 1] ** 2) + 1e-24)
    for m in range(K):
        w[m] = w[m + K]
        w[L - K + m] = w[L - K - 1]
    return w


plain = np.zeros((3, L))
top = np.zeros((3, L))
bottom = np.zeros((3, L))
for i in range(FILES):
    for t in range(3):
        x = correlated(trace(t, i))[:L]
        w = weights(x)
        plain[t] += x
        top[t] += x * w
        bottom[t] += w
diversity = top / bottom

picked = range(0, L, 9)
for name, rows in (("kPlainStack", plain), ("kDiversityStack", diversity)):
    print("const double %s[3][%d] = {" % (name, len(picked)))
    for row in rows:
        print("    {%s}," % ", ".join("%.6f" % row[m] for m in picked))
    print("};")
