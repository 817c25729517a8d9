#!/usr/bin/python3
"""Reference numbers for tests/wave/trace_ops_test.cpp, tests/wave/record_edit_test.cpp and the pick
file fixtures in tests/data/picks/ (checked by tests/wave/auto_pick_test.cpp).

Filters come from scipy.signal (butter + sosfilt), derivatives from numpy's cos, the integrator's
recursion from scipy.signal.lfilter with its coefficients, and the pick file text from Python's own
"%f" formatting. Nothing here calls our code.

Run with Debian's interpreter: /usr/bin/python3 tests/tools/proc_reference.py [fixture-folder]
With a folder, the pick file fixtures are (re)written there.
"""
import math
import os
import sys

import numpy as np
import scipy.signal as sig

DT = 0.01
FS = 1.0 / DT
N = 300
INDICES = [0, 1, 2, 10, 50, 51, 60, 100, 150, 200, 299]


def fmt(values):
    return ", ".join("%.9g" % v for v in values)


def record_traces():
    """The two traces of the filter test, as float32 (the trace stores floats)."""
    i = np.arange(N)
    t = i * DT
    a = np.sin(2 * math.pi * 1.5 * t) + 0.5 * np.sin(2 * math.pi * 20.0 * t)
    a[50] += 1.0
    b = ((i * 37) % 17 - 8) / 8.0
    return [a.astype(np.float32).astype(float), b.astype(np.float32).astype(float)]


def filters():
    # The SAC design scheme pre-warps its corners and uses the bilinear transform, as scipy's digital
    # Butterworth designs do, so the sections are the same filter.
    cases = [
        ("low-pass 5 Hz", sig.butter(4, 5.0, "lowpass", fs=FS, output="sos")),
        ("band-pass 2..8 Hz", sig.butter(4, [2.0, 8.0], "bandpass", fs=FS, output="sos")),
        ("high-pass 10 Hz", sig.butter(4, 10.0, "highpass", fs=FS, output="sos")),
    ]
    traces = record_traces()
    for name, sos in cases:
        print("// %s" % name)
        for k, x in enumerate(traces):
            y = sig.sosfilt(sos, x)
            print("trace %d: {%s}" % (k, fmt(y[INDICES])))


def derivative():
    f, dt, n = 2.0, 0.01, 200
    w = 2 * math.pi * f
    idx = [2, 3, 25, 50, 100, 137, 197]
    print("// derivative of sin(2 pi 2 t), dt 0.01: w cos(w t) at %s" % idx)
    print("{%s}" % fmt([w * math.cos(w * i * dt) for i in idx]))


def integral():
    dt, n, f = 0.01, 400, 2.0
    # The integrator's coefficients in single precision, as the trace computes them.
    f32 = np.float32
    b = f32(0.1) * f32(dt)
    c = f32(7.5852) * b + f32(12.0) + b * b
    d = (f32(7.5852) * b - f32(12.0) - b * b) / c
    e = (f32(24.0) - f32(10.0) * b * b) / c
    g = f32(6.0) * f32(dt) / c
    x = np.sin(2 * math.pi * f * np.arange(n) * dt).astype(np.float32).astype(float)
    bb = [float(g), 0.0, -float(g)]
    aa = [1.0, -float(e), -float(d)]
    # The recursion starts at sample 2 from y[0] = y[1] = 0 with the real x[0], x[1] behind it.
    zi = sig.lfiltic(bb, aa, y=[0.0, 0.0], x=[x[1], x[0]])
    y = np.zeros(n)
    y[2:], _ = sig.lfilter(bb, aa, x[2:], zi=zi)
    idx = [2, 3, 10, 50, 100, 200, 333, 399]
    print("// integral of sin(2 pi 2 t), dt 0.01, at %s" % idx)
    print("{%s}" % fmt(y[idx]))
    _, h = sig.freqz(bb, aa, worN=[2 * math.pi * f * dt])
    print("// |H| at 2 Hz %.9g against 1 / w = %.9g" % (abs(h[0]), 1.0 / (2 * math.pi * f)))
    tail = y[200:]
    print("// peak of the last half %.9g" % np.max(np.abs(tail)))


# ---------------------------------------------------------------- pick file
PATH = "event_0001.sg2"
SI = 0.001


def pick_record():
    rows = []
    for k in range(12):
        pick = 100 + 7 * k
        delay = -0.5 if k == 5 else 0.002 * k
        amp = 0.5 - 0.1 * k
        sn = 12.5 + k
        rows.append((pick, delay, amp, sn))
    return rows


def onset(pick, delay):
    t = float(np.float32(pick * SI + delay))
    return 0.0 if t < 0 else t


def pick_file(short, S, R):
    rows = pick_record()
    out = []
    if short:
        out.append("Wave_file: %s\n" % PATH)
        for i in range(1, S + 1):
            for j in range(1, R + 1):
                p, dl, a, _ = rows[(j - 1) + R * (i - 1)]
                out.append("%2d=>%2d\t%f\t%f\n" % (i, j, onset(p, dl), a))
        return "".join(out)
    out += ["Arrival_time\n", "Program: Kelmu\n", "Wave_file: %s\n" % PATH]
    for section in ("TRAVEL_TIME", "AMPLITUDE"):
        out.append("<%s: %d %d>\n" % (section, S, R))
        for i in range(S):
            out.append("_Source: %d\n" % i)
            vals = []
            for j in range(R):
                p, dl, a, _ = rows[j + R * i]
                vals.append(onset(p, dl) if section == "TRAVEL_TIME" else a)
            out.append("".join(" %f" % v for v in vals) + "\n")
            out.append("".join(" %f" % (rows[j + R * i][3] * 0.1) for j in range(R)) + "\n")
    return "".join(out)


def write_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    for name, short, S, R in [("full_3x4.txt", False, 3, 4), ("short_3x4.txt", True, 3, 4),
                              ("full_1x12.txt", False, 1, 12)]:
        with open(os.path.join(folder, name), "w", newline="\n") as f:
            f.write(pick_file(short, S, R))


if __name__ == "__main__":
    filters()
    derivative()
    integral()
    if len(sys.argv) > 1:
        write_fixtures(sys.argv[1])
