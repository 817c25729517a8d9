#!/usr/bin/python3
"""Reference numbers for the closed spline (numpy.linalg.solve of the same cyclic system) and the
Hermite path (scipy.interpolate.CubicHermiteSpline on unit knot spacing)."""
import numpy as np
from scipy.interpolate import CubicHermiteSpline

x = np.array([0.0, 1.0, 2.5, 3.0, 4.2, 5.0])
y = np.array([1.0, 2.0, 0.5, -1.0, 0.3, 1.0])
n = len(x)
A = np.zeros((n, n)); r = np.zeros(n)
for i in range(1, n - 1):
    A[i, i - 1] = x[i] - x[i - 1]; A[i, i] = 2 * (x[i + 1] - x[i - 1]); A[i, i + 1] = x[i + 1] - x[i]
    r[i] = 6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]))
A[0, n - 1] = x[0] - x[n - 2]; A[0, 0] = 2 * (x[1] - x[n - 2]); A[0, 1] = x[1] - x[0]
r[0] = 6 * ((y[1] - y[0]) / (x[1] - x[0]) - (y[0] - y[n - 2]) / (x[0] - x[n - 2]))
A[n - 1, n - 2] = x[n - 1] - x[n - 2]; A[n - 1, n - 1] = 2 * (x[0] - x[n - 2]); A[n - 1, 0] = x[0] - x[n - 1]
r[n - 1] = 6 * ((y[0] - y[n - 1]) / (x[0] - x[n - 1]) - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]))
M = np.linalg.solve(A, r)
print("M", ", ".join("%.15g" % v for v in M))

P = np.array([[0, 0, 0], [1, 2, 0], [3, 1, 1], [4, 3, -1]], float)
T = np.array([[1, 0, 0], [0, 1, 1], [1, -1, 0], [2, 0, 1]], float)
h = CubicHermiteSpline(np.arange(len(P)), P, T)
for t in [0.0, 0.1, 0.3333333333333333, 0.5, 0.8, 1.0]:
    print("t %.16g" % t, ", ".join("%.15g" % v for v in h(t * (len(P) - 1))))
