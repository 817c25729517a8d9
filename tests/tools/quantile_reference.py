#!/usr/bin/python3
# Reference quantiles of the t and chi-square distributions (scipy.stats), pasted into
# tests/core/quantiles_test.cpp.
from scipy.stats import t, chi2

for p, n in [(1e-9, 1), (1e-12, 3), (0.975, 41000), (0.995, 119999), (0.025, 5), (1 - 1e-10, 7)]:
    print("t", p, n, repr(t.ppf(p, n)))
for p, n in [(0.025, 99999), (0.975, 46999), (0.005, 3), (0.995, 119999), (1e-10, 2)]:
    print("chi2", p, n, repr(chi2.ppf(p, n)))
