#!/usr/bin/python3
"""Reference numbers of the natural-time tests.

    /usr/bin/python3 tests/tools/natural_time_reference.py

|Phi(w)|^2, kappa1 and the entropy of a short magnitude series with numpy, kappa1 of equal
magnitudes, and the number of points of the reference curve (w accumulated in float32 while w < 2).
The printed numbers go into tests/seismicity/natural_time_test.cpp.
"""
import numpy as np

m = np.array([2.1, 3.4, 1.7, 4.0, 2.8, 3.1, 1.9])
n = len(m)
chi = np.arange(1, n + 1) / n
q = 10.0 ** (1.5 * m + 9.8)
p = q / q.sum()
w = np.arange(201) * 0.025
phi = np.exp(1j * np.outer(w, chi)) @ p
power = np.abs(phi) ** 2
for r in (0, 1, 40, 80, 120, 200):
    print(f"power[{r}] = {power[r]!r}")
mean = np.sum(p * chi)
print("kappa1 =", repr(np.sum(p * chi ** 2) - mean ** 2))
print("entropy =", repr(np.sum(p * chi * np.log(chi)) - mean * np.log(mean)))

for N in (1, 2, 10, 1000):
    print(f"equal magnitudes N={N}: kappa1 = {(N * N - 1) / (12 * N * N)!r}")

wf = np.float32(0)
count = 0
while wf < np.float32(2):
    count += 1
    last = wf
    wf = np.float32(wf + np.float32(0.025))
print(f"reference curve: {count} points, last w = {float(last)!r}")
