#!/usr/bin/python3
"""The FFT correlation that bench_match_locate times beside the correlation rows of the detector.

    /usr/bin/python3 bench/match_correlation_numpy.py folder channels templates w

folder/data.f32: the continuous data, channel after channel (little-endian float32);
folder/templates.f32: for each template each channel's w-sample window. The spectrum of each data
channel is made once (numpy.fft.rfft over a power of two holding the channel); each window's
spectrum is multiplied with its conjugate and transformed back, and the "valid" lags are normalised
by the template energy and the data's moving window energy (from a cumulative sum), as a plain
normalised cross-correlation. Prints "seconds <t>" and "correlations <lags x channels x templates>".
"""
import sys
import time

import numpy as np

folder, channels, templates, w = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
data = np.fromfile(folder + "/data.f32", dtype="<f4").reshape(channels, -1).astype(np.float64)
tpl = np.fromfile(folder + "/templates.f32", dtype="<f4").reshape(templates, channels, w).astype(np.float64)
n = data.shape[1]
lags = n - w + 1
nfft = 1 << (n - 1).bit_length()

start = time.perf_counter()
spectra = np.fft.rfft(data, nfft, axis=1)
c2 = np.concatenate([np.zeros((channels, 1)), np.cumsum(data * data, axis=1)], axis=1)
energy = c2[:, w:] - c2[:, :-w]
peak = 0.0
for t in range(templates):
    for c in range(channels):
        y = tpl[t, c]
        cc = np.fft.irfft(spectra[c] * np.conj(np.fft.rfft(y, nfft)), nfft)[:lags]
        ey = np.dot(y, y)
        with np.errstate(divide="ignore", invalid="ignore"):
            cc = np.where(energy[c] > 0, cc / np.sqrt(energy[c] * ey), 0.0)
        peak = max(peak, float(cc.max()))
seconds = time.perf_counter() - start
print("seconds %.6f" % seconds)
print("correlations %d" % (lags * channels * templates))
print("peak %.4f" % peak)
