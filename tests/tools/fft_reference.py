#!/usr/bin/python3
"""Reference numbers for tests/core/fft_test.cpp, from numpy.fft and scipy.signal.resample.

Run with Debian's interpreter (python3-numpy, python3-scipy):  /usr/bin/python3 tests/tools/fft_reference.py
and paste the printed tables into the test. CI does not run this script.

Conventions of the routines under test:
  Four1 sign +1:  X_f = sum_k x_k exp(+2 pi i f k / N)  = N * numpy.fft.ifft(x)
  Four1 sign -1:  X_f = sum_k x_k exp(-2 pi i f k / N)  = numpy.fft.fft(x)
  RealFFT sign +1 on 2n reals: the sign +1 spectrum packed as
      [0] = X_0, [1] = X_n (real), [2k], [2k+1] = Re X_k, Im X_k for k = 1 .. n-1,
  and for real x the sign +1 spectrum is conj(numpy.fft.rfft(x)).
  Resample(data, n, p, q): data zero-padded to L (power of two >= n) and resampled to L2 samples
      = scipy.signal.resample(padded, L2).
"""
import numpy as np
import scipy.signal


def series(n):
    """The test series; fft_test.cpp builds the same values."""
    k = np.arange(n, dtype=float)
    return np.cos(0.37 * k) + 0.25 * np.sin(1.91 * k + 0.2) + 0.01 * k


def series_im(n):
    k = np.arange(n, dtype=float)
    return 0.5 * np.sin(0.73 * k) - 0.125 * np.cos(2.3 * k)


def cpp_array(name, values):
    body = ",\n    ".join(", ".join("%.17g" % v for v in values[i:i + 4]) for i in range(0, len(values), 4))
    print("const double %s[%d] = {\n    %s};" % (name, len(values), body))


def interleave(z):
    out = np.empty(2 * len(z))
    out[0::2] = z.real
    out[1::2] = z.imag
    return out


def four1_plus(z):
    return len(z) * np.fft.ifft(z)


def main():
    # Four1 on 16 complex values, both signs.
    z = series(16) + 1j * series_im(16)
    cpp_array("kFour1Plus16", interleave(four1_plus(z)))
    cpp_array("kFour1Minus16", interleave(np.fft.fft(z)))

    # Four1 sign +1 on 4096 complex values: a few bins (the twiddle recurrence over long passes).
    big = series(4096) + 1j * series_im(4096)
    bins = [0, 1, 37, 1000, 2048, 3001, 4095]
    fb = four1_plus(big)
    print("const int kFour1Bins4096[%d] = {%s};" % (len(bins), ", ".join(str(b) for b in bins)))
    cpp_array("kFour1Plus4096", interleave(fb[bins]))

    # RealFFT sign +1 on 32 reals (n = 16), packed.
    x = series(32)
    r = np.conj(np.fft.rfft(x))
    packed = np.empty(32)
    packed[0] = r[0].real
    packed[1] = r[16].real
    packed[2::2] = r[1:16].real
    packed[3::2] = r[1:16].imag
    cpp_array("kRealFFT32", packed)

    # Resample, 2:1 on 1000 values (L = 1024, L2 = 2048): selected output samples.
    x = series(1000)
    y = scipy.signal.resample(np.concatenate([x, np.zeros(24)]), 2048)
    picks = [0, 1, 2, 3, 511, 1000, 1999, 2047]
    print("const int kResampleUpPicks[%d] = {%s};" % (len(picks), ", ".join(str(p) for p in picks)))
    cpp_array("kResampleUp1000", y[picks])

    # Resample, 1:2 on 1024 values (L2 = 512).
    x = series(1024)
    y = scipy.signal.resample(x, 512)
    picks = [0, 1, 2, 100, 255, 256, 510, 511]
    print("const int kResampleDownPicks[%d] = {%s};" % (len(picks), ", ".join(str(p) for p in picks)))
    cpp_array("kResampleDown1024", y[picks])

    # Tones on exact bins: 2:1 keeps bins 257, 300, 500; 1:2 keeps bin 200 and removes bin 400.
    k = np.arange(1024)
    tones = (np.cos(2 * np.pi * 257 * k / 1024) + 0.5 * np.sin(2 * np.pi * 300 * k / 1024)
             + 0.25 * np.cos(2 * np.pi * 500 * k / 1024 + 0.3))
    up = scipy.signal.resample(tones, 2048)
    amp = np.abs(np.fft.rfft(up)) / 1024
    print("// 2:1 tone amplitudes at bins 257, 300, 500 of 2048: %.15g %.15g %.15g; largest elsewhere %.3g"
          % (amp[257], amp[300], amp[500], np.max(np.delete(amp, [257, 300, 500]))))
    cpp_array("kToneUpFirst4", up[:4])
    tones = np.cos(2 * np.pi * 200 * k / 1024) + 0.5 * np.cos(2 * np.pi * 400 * k / 1024)
    down = scipy.signal.resample(tones, 512)
    amp = np.abs(np.fft.rfft(down)) / 256
    print("// 1:2 tone amplitudes of 512: bin 200 %.15g; largest elsewhere %.3g"
          % (amp[200], np.max(np.delete(amp, [200]))))


if __name__ == "__main__":
    main()
