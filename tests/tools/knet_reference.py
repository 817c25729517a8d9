#!/usr/bin/python3
"""Reference numbers of tests/data/knet/test.knet for tests/formats/other_test.cpp, from numpy.

The reader removes the mean of the stored counts taken as the record's range update takes it (the two
first and two last samples left out); the peak is in mGal (scale 2000 gal / 8388608 counts x 1000).
"""
import numpy as np

lines = open("tests/data/knet/test.knet").read().split("\n")
v = np.array(" ".join(lines[17:]).split(), dtype=float)
mean = v[2:-2].mean()
print("samples", len(v))
print("first minus mean (counts)", v[0] - mean)
print("last minus mean (counts)", v[-1] - mean)
print("peak (mGal)", np.abs(v - mean).max() * 2000 / 8388608 * 1000)
