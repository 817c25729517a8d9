#!/usr/bin/python3
"""Event magnitudes of six-channel AE records, computed with numpy.

Usage: event_magnitude_reference.py SAMPLES WINDOW FILE...
Each FILE holds, for traces 0 to 5, the P pick as a little-endian int32 followed by SAMPLES float32
samples. For each file prints ln(mean over the traces of half the peak-to-peak in WINDOW samples from
the pick, cut to the trace) - 2.25.
"""
import sys

import numpy as np


def magnitude(path, samples, window):
    raw = np.fromfile(path, dtype=np.uint8)
    amplitudes = []
    for c in range(6):
        block = raw[c * (4 + 4 * samples):(c + 1) * (4 + 4 * samples)]
        pick = int(block[:4].view("<i4")[0])
        x = block[4:].view("<f4").astype(np.float64)
        part = x[pick:min(pick + window, samples)]
        amplitudes.append((part.max() - part.min()) / 2 if part.size else 0.0)
    return np.log(np.mean(amplitudes)) - 2.25


def main():
    samples = int(sys.argv[1])
    window = int(sys.argv[2])
    for path in sys.argv[3:]:
        print(repr(float(magnitude(path, samples, window))))


if __name__ == "__main__":
    main()
