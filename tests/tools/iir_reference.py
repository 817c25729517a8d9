#!/usr/bin/python3
"""Reference numbers for tests/wave/iir_filter_test.cpp and tests/wave/butterworth_test.cpp.

Every filter is designed by scipy.signal (butter, bessel, cheby1, cheby2) and evaluated with sosfreqz
and sosfilt, so the numbers do not come from our own code. Only the translation of our design
parameters into scipy's (corner frequencies, ripple in dB) is done here.

Run with Debian's interpreter: /usr/bin/python3 tests/tools/iir_reference.py
"""
import math

import numpy as np
import scipy.signal as sig


def fmt(values):
    return ", ".join("%.10g" % v for v in values)


def magnitude(sos, freqs_hz, fs):
    _, h = sig.sosfreqz(sos, worN=np.asarray(freqs_hz, dtype=float), fs=fs)
    return np.abs(h)


def impulse(sos, n):
    x = np.zeros(n)
    x[0] = 1.0
    return sig.sosfilt(sos, x)


def band_edges(t_centre_sq, t_width):
    """Digital edges (fraction of Nyquist) whose tangents have product t_centre_sq and difference t_width."""
    t1 = (-t_width + math.sqrt(t_width * t_width + 4.0 * t_centre_sq)) / 2.0
    t2 = t1 + t_width
    return [2.0 * math.atan(t1) / math.pi, 2.0 * math.atan(t2) / math.pi]


# ---------------------------------------------------------------- DesignIirFilter / ApplyIirFilter
# The SAC scheme pre-warps with tan(pi f dt) and uses the bilinear transform, as scipy's digital
# designs do. Its Bessel table is the -3 dB ("mag") normalisation; Chebyshev I has ripple
# 10 log10(1 + eps^2) dB with eps from a and trbndw; Chebyshev II has its stop edge at
# (1 + trbndw) times the warped corner and attenuation 20 log10(a) dB.
def cheby1_rp(a, trbndw, order):
    omegar = 1.0 + trbndw
    alpha = (omegar + math.sqrt(omegar * omegar - 1.0)) ** order
    g = (alpha * alpha + 1.0) / (2.0 * alpha)
    eps = math.sqrt(a * a - 1.0) / g
    return 10.0 * math.log10(1.0 + eps * eps), eps


def cheby2_wn(omegar, f, dt):
    return 2.0 * math.atan(omegar * math.tan(math.pi * f * dt)) / math.pi


def cheby2_band_wn(omegar, fl, fh, dt):
    tl, th = math.tan(math.pi * fl * dt), math.tan(math.pi * fh * dt)
    return band_edges(tl * th, omegar * (th - tl))


DT = 0.01
FS = 1.0 / DT
NYQ = FS / 2.0
IIR_FREQS = [0.5, 2.0, 5.0, 8.0, 10.0, 12.0, 20.0, 30.0, 45.0]
IIR_CASES = []

IIR_CASES.append(("BU LP 4 fh=10", sig.butter(4, 10.0 / NYQ, "lowpass", output="sos")))
IIR_CASES.append(("BU LP 3 fh=10", sig.butter(3, 10.0 / NYQ, "lowpass", output="sos")))
IIR_CASES.append(("BU HP 4 fl=5", sig.butter(4, 5.0 / NYQ, "highpass", output="sos")))
IIR_CASES.append(("BU BP 4 1..10", sig.butter(4, [1.0 / NYQ, 10.0 / NYQ], "bandpass", output="sos")))
IIR_CASES.append(("BU BR 3 5..15", sig.butter(3, [5.0 / NYQ, 15.0 / NYQ], "bandstop", output="sos")))
IIR_CASES.append(("BE LP 4 fh=10", sig.bessel(4, 10.0 / NYQ, "lowpass", norm="mag", output="sos")))
IIR_CASES.append(("BE BP 5 2..12",
                  sig.bessel(5, [2.0 / NYQ, 12.0 / NYQ], "bandpass", norm="mag", output="sos")))
rp4, eps4 = cheby1_rp(10.0, 0.3, 4)
IIR_CASES.append(("C1 LP 4 fh=10 a=10 tr=0.3", sig.cheby1(4, rp4, 10.0 / NYQ, "lowpass", output="sos")))
rp5, eps5 = cheby1_rp(10.0, 0.3, 5)
IIR_CASES.append(("C1 HP 5 fl=5 a=10 tr=0.3", sig.cheby1(5, rp5, 5.0 / NYQ, "highpass", output="sos")))
IIR_CASES.append(("C2 LP 4 fh=10 a=30 tr=0.5",
                  sig.cheby2(4, 20.0 * math.log10(30.0), cheby2_wn(1.5, 10.0, DT), "lowpass", output="sos")))
IIR_CASES.append(("C2 BP 3 4..10 a=30 tr=0.5",
                  sig.cheby2(3, 20.0 * math.log10(30.0), cheby2_band_wn(1.5, 4.0, 10.0, DT), "bandpass",
                             output="sos")))

print("// ---- iir_filter_test.cpp ----")
print("// frequencies (Hz) at dt = %g: {%s}" % (DT, fmt(IIR_FREQS)))
print("// Chebyshev I eps: order 4 %.10g, order 5 %.10g" % (eps4, eps5))
for name, sos in IIR_CASES:
    print("// %s" % name)
    print("magnitude {%s}" % fmt(magnitude(sos, IIR_FREQS, FS)))
for name, sos in IIR_CASES[:1] + IIR_CASES[3:4] + IIR_CASES[7:8] + IIR_CASES[9:10]:
    print("// impulse %s" % name)
    print("impulse {%s}" % fmt(impulse(sos, 12)))
# zero-phase: forward then backward over the whole series (scipy's sosfiltfilt pads; do it by hand)
x = np.zeros(24)
x[8] = 1.0
sos = IIR_CASES[0][1]
y = sig.sosfilt(sos, sig.sosfilt(sos, x)[::-1])[::-1]
print("// two-pass BU LP 4 on an impulse at sample 8 of 24")
print("zerophase {%s}" % fmt(y))


# ---------------------------------------------------------------- QZ_ButterworthFilter
# The tolerance design: order n from the edges, c = sqrt(cc). Its -3 dB point is tan(w) = 1/c for the
# low-pass and c for the high-pass; the band designs have -3 dB edges with tan product
# tan(wl) tan(wh) and tan difference 1/c. Edges are normalised (0.5 = Nyquist), w = pi f.
PI_D = 3.1415926  # the designer's pi


def tolerances(ap, as_):
    pa, sa = min(abs(ap), abs(as_)), max(abs(ap), abs(as_))
    return (pa if pa != 0 else 0.5), (sa if sa != 0 else 5.0)


def order_of(num, ratio):
    return max(2, int(abs(math.log(num) / math.log(ratio)) + 0.5))


def butter_lowpass(fp, fs_, ap=0.5, as_=5.0):
    pa, sa = tolerances(ap, as_)
    tp, ts = math.tan(PI_D * fp), math.tan(PI_D * fs_)
    n = order_of(pa / sa, tp / ts)
    c = math.sqrt(math.exp(math.log(pa * sa) / n) / (tp * ts))
    return n, sig.butter(n, 2.0 * math.atan(1.0 / c) / math.pi, "lowpass", output="sos")


def butter_highpass(fs_, fp, ap=0.5, as_=5.0):
    pa, sa = tolerances(ap, as_)
    tp, ts = math.tan(PI_D * fp), math.tan(PI_D * fs_)
    n = order_of(sa / pa, tp / ts)
    c = math.sqrt(math.exp(math.log(pa * sa) / n) * tp * ts)
    return n, sig.butter(n, 2.0 * math.atan(c) / math.pi, "highpass", output="sos")


def band_geometry(f1, f2, f3):
    wl, wh, ws = PI_D * f1, PI_D * f2, PI_D * f3
    op = math.sin(wh - wl) / (math.cos(wl) * math.cos(wh))
    ww = math.tan(wl) * math.tan(wh)
    os_ = abs(math.tan(ws) - ww / math.tan(ws))
    return op, ww, os_


def butter_bandpass(f1, f2, f3, ap=0.5, as_=5.0):
    pa, sa = tolerances(ap, as_)
    op, ww, os_ = band_geometry(f1, f2, f3)
    n = order_of(pa / sa, op / os_)
    c = math.sqrt(math.exp(math.log(pa * sa) / n) / (op * os_))
    return n, sig.butter(n, band_edges(ww, 1.0 / c), "bandpass", output="sos")


def butter_bandstop(f1, f2, f3, ap=0.5, as_=5.0):
    pa, sa = tolerances(ap, as_)
    op, ww, os_ = band_geometry(f1, f2, f3)
    n = order_of(sa / pa, op / os_)
    c = math.sqrt(math.exp(-math.log(pa * sa) / n) / (op * os_))
    return n, sig.butter(n, band_edges(ww, 1.0 / c), "bandstop", output="sos")


def power(sos, freqs):
    return magnitude(sos, freqs, 1.0) ** 2


def phase_lag(sos, freqs):
    _, h = sig.sosfreqz(sos, worN=np.asarray(freqs, dtype=float), fs=1.0)
    return -np.angle(h)


BW_FREQS = [0.02, 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.45]
GRID = [(i + 1) * 0.5 / 1024 for i in (0, 50, 204, 409, 700, 1022)]

print("// ---- butterworth_test.cpp ----")
print("// frequencies {%s}" % fmt(BW_FREQS))
print("// response grid points i = 0, 50, 204, 409, 700, 1022: {%s}" % fmt(GRID))
bw_cases = [
    ("LP 0.1/0.2", butter_lowpass(0.1, 0.2)),
    ("HP 0.1/0.2", butter_highpass(0.1, 0.2)),
    ("BP 0.1,0.2 stop 0.4", butter_bandpass(0.1, 0.2, 0.4)),
    ("BP 0.01,0.1 stop 0.2", butter_bandpass(0.01, 0.1, 0.2)),
    ("BS 0.1,0.2 pass 0.3", butter_bandstop(0.1, 0.2, 0.3)),
    ("BP default 0.05,0.3 stop 0.39 tol 1/3, 3",
     butter_bandpass(0.05, 0.3, 0.39, math.sqrt(0.1 / 0.9), math.sqrt(0.9 / 0.1))),
]
for name, (n, sos) in bw_cases:
    print("// %s: order %d" % (name, n))
    print("power {%s}" % fmt(power(sos, BW_FREQS)))
    print("grid power {%s}" % fmt(power(sos, GRID)))
    print("grid phase lag {%s}" % fmt(phase_lag(sos, GRID)))
n, sos = bw_cases[0][1]
print("// impulse LP 0.1/0.2")
print("impulse {%s}" % fmt(impulse(sos, 12)))
n, sos = bw_cases[2][1]
print("// impulse BP 0.1,0.2 stop 0.4")
print("impulse {%s}" % fmt(impulse(sos, 12)))

# The steep low-pass: order 24 with 12 sections, constant input 1000.
n, sos = butter_lowpass(0.01, 0.011)
y = sig.sosfilt(sos, np.full(20000, 1000.0))
print("// LP 0.01/0.011: order %d, constant 1000 over 20000 samples" % n)
print("steep samples 10, 100, 1000, 5000, 19999: {%s}" % fmt(y[[10, 100, 1000, 5000, 19999]]))
print("steep max %.10g" % np.max(y))
print("steep power {%s}" % fmt(power(sos, [0.005, 0.01, 0.0105, 0.011, 0.02])))
