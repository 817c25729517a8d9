#!/usr/bin/python3
"""Reference rows of the template-matching correlation (tests/ae/match_locate_test.cpp).

    /usr/bin/python3 tests/tools/match_correlation_reference.py

The series are float32 values of closed formulas (the test makes the same ones); each lag's window is
correlated with numpy in float64: the plain normalised correlation sum(x y) / sqrt(sum x^2 sum y^2), and
the Pearson coefficient from np.corrcoef. Prints the two rows as C++ initialisers.
"""
import numpy as np

W, LAGS = 16, 20
i = np.arange(LAGS + W - 1)
x = (np.sin(0.37 * i) + 0.5 * np.cos(1.3 * i + 0.2) + 0.02 * i).astype(np.float32)
k = np.arange(W)
y = (0.8 * np.sin(0.37 * (k + 7)) + 0.4 * np.cos(1.3 * (k + 7) + 0.2) + 0.3 * np.sin(2.1 * k)).astype(np.float32)

plain, pearson = [], []
for lag in range(LAGS):
    a = x[lag:lag + W].astype(np.float64)
    b = y.astype(np.float64)
    plain.append(np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b)))
    pearson.append(np.corrcoef(a, b)[0, 1])

for name, row in (("kPlain", plain), ("kPearson", pearson)):
    print("const double %s[] = {%s};" % (name, ", ".join("%.9f" % v for v in row)))
