#!/usr/bin/python3
# Reference eigenvalues for the singular spectrum analysis tests: the lag-covariance matrix
# X X^T of the trajectory matrix of a fixed series, decomposed by numpy.linalg.eigh.
import numpy as np

N, M = 100, 20
i = np.arange(N)
x = (np.sin(2 * np.pi * i / 10.0) + 0.5 * np.sin(2 * np.pi * i / 3.7) + 0.01 * i).astype(np.float32)
K = N - M
X = np.array([[x[r + c] for c in range(K)] for r in range(M)], dtype=np.float64)
C = X @ X.T
w, v = np.linalg.eigh(C)
order = np.argsort(w)[::-1]
w, v = w[order], v[:, order]
print("eigenvalues (descending):")
print(", ".join("%.9g" % e for e in w))

