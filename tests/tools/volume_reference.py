#!/usr/bin/python3
"""Reads a ".lm3" volume file with numpy.fromfile and prints what it holds.

Usage: volume_reference.py FILE
Prints the eight int16 header words, the three float32 header values and then the samples
(int16, x fastest) one per line.
"""
import sys

import numpy as np


def main():
    path = sys.argv[1]
    head = np.fromfile(path, dtype="<i2", count=8)
    scales = np.fromfile(path, dtype="<f4", count=3, offset=16)
    values = np.fromfile(path, dtype="<i2", offset=28)
    print(" ".join(str(int(v)) for v in head))
    print(" ".join(repr(float(v)) for v in scales))
    for v in values:
        print(int(v))


if __name__ == "__main__":
    main()
