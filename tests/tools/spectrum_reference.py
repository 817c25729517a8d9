#!/usr/bin/python3
"""Reference rows for the PSD export of tests/session/spectrum_analysis_test.cpp, from numpy.fft.

Run with Debian's interpreter (python3-numpy):  /usr/bin/python3 tests/tools/spectrum_reference.py
and paste the printed rows into the test. CI does not run this script.

The spectrum under test, with the square window, of 4m samples of physical values x: two segments a
(x[0:2m]) and b (x[2m:4m]) give p[j] = (|A_j|^2 + |B_j|^2) / (4 m^2) for j >= 1, A and B their
numpy.fft.fft. The export writes the frequency j * 0.5 / (m dt) and p[j] divided by the trace's
descaling factor.
"""
import numpy as np

M = 512
DT = 0.002
DESCALE = 0.5


def stored(n):
    """The stored samples of the test trace; the test builds the same values."""
    k = np.arange(n, dtype=float)
    return 100.0 * np.cos(0.37 * k) + 25.0 * np.sin(1.91 * k + 0.2) + 0.1 * k


x = stored(4 * M) * DESCALE
a = np.fft.fft(x[:2 * M])
b = np.fft.fft(x[2 * M:])
p = (np.abs(a) ** 2 + np.abs(b) ** 2) / (4.0 * M * M)
for j in (1, 2, 60, 311, 511):
    print("{%d, %.6f, %.9e}," % (j, j * 0.5 / (M * DT), p[j] / DESCALE))
