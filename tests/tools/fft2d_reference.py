#!/usr/bin/python3
"""Reference values of the two-dimensional transforms (numpy.fft, scipy.fft).

Input of size n1 x n2: a[i][j] = sin(0.37 i + 0.11 j^2) + 0.25 cos(1.3 i j) + 0.1 (i mod 3).
For every size and transform the script prints the sum and the sum of squares of the output array
and four entries, in the layout of the C++ table in tests/core/numerics/fft2d_test.cpp.
"""
import numpy as np
from scipy import fft as sfft

def data(n1, n2):
    i = np.arange(n1)[:, None].astype(float)
    j = np.arange(n2)[None, :].astype(float)
    return np.sin(0.37 * i + 0.11 * j * j) + 0.25 * np.cos(1.3 * i * j) + 0.1 * (i % 3)

def complex_view(a):
    return a[:, 0::2] + 1j * a[:, 1::2]

def interleave(z):
    out = np.empty((z.shape[0], 2 * z.shape[1]))
    out[:, 0::2] = z.real
    out[:, 1::2] = z.imag
    return out

def complex_plus(a):   # exp(+2 pi i ...) kernel, unscaled
    z = complex_view(a)
    return interleave(np.fft.ifft2(z) * z.size)

def complex_minus(a):
    return interleave(np.fft.fft2(complex_view(a)))

def real_packed(a):
    n1, n2 = a.shape
    f = np.conj(np.fft.rfft2(a))      # R + iI with the exp(+...) kernel, k2 = 0 .. n2/2
    R, I = f.real, f.imag
    out = np.zeros_like(a)
    for k1 in range(n1):
        for k2 in range(1, n2 // 2):
            out[k1, 2 * k2] = R[k1, k2]
            out[k1, 2 * k2 + 1] = I[k1, k2]
    for k1 in range(1, n1 // 2):
        out[k1, 0] = R[k1, 0]
        out[k1, 1] = I[k1, 0]
        out[n1 - k1, 1] = R[k1, n2 // 2]
        out[n1 - k1, 0] = -I[k1, n2 // 2]
    out[0, 0] = R[0, 0]
    out[0, 1] = R[0, n2 // 2]
    out[n1 // 2, 0] = R[n1 // 2, 0]
    out[n1 // 2, 1] = R[n1 // 2, n2 // 2]
    return out

def dct2(a):   # sum a cos(pi (j + 1/2) k / n) in both directions: scipy's type 2 is twice that
    return sfft.dctn(a, type=2) / 4.0

def dct3(a):   # sum_j a_j cos(pi j (k + 1/2) / n): scipy's type 3 weighs j = 0 by 1, the rest by 2
    b = a.copy()
    b[0, :] *= 2.0
    b[:, 0] *= 2.0
    return sfft.dctn(b, type=3) / 4.0

def dst2(a):   # S[k] for k = 1 .. n, index n kept at 0: scipy's k = 0 .. n-1 rolled by one, halved
    s = sfft.dstn(a, type=2) / 4.0
    return np.roll(np.roll(s, 1, axis=0), 1, axis=1)

def dst3(a):   # input index j = 1 .. n (n at 0): scipy reads index n - 1 with weight 1, the rest 2
    b = np.roll(np.roll(a, -1, axis=0), -1, axis=1).copy()
    b[-1, :] *= 2.0
    b[:, -1] *= 2.0
    return sfft.dstn(b, type=3) / 4.0

def direct_cos(a, typ, kind):
    """The defining sums, to check the scipy mappings above on small sizes."""
    n1, n2 = a.shape
    def m(n):
        j = np.arange(n)[None, :]
        k = np.arange(n)[:, None]
        if kind == 'c':
            return np.cos(np.pi * (j + 0.5) * k / n) if typ == 2 else np.cos(np.pi * j * (k + 0.5) / n)
        if typ == 2:
            kk = np.where(k == 0, n, k)
            return np.sin(np.pi * (j + 0.5) * kk / n)
        jj = np.where(j == 0, n, j)
        return np.sin(np.pi * jj * (k + 0.5) / n)
    return m(n1) @ a @ m(n2).T

SIZES = [(1, 2), (1, 8), (2, 2), (2, 4), (4, 2), (4, 8), (8, 4), (16, 16), (32, 64), (64, 8), (8, 128), (256, 512)]
KINDS = [('kComplexPlus', complex_plus), ('kComplexMinus', complex_minus), ('kReal', real_packed),
         ('kDct2', dct2), ('kDct3', dct3), ('kDst2', dst2), ('kDst3', dst3)]

def picks(n1, n2):
    return [(0, 0), (n1 - 1, n2 - 1), (n1 // 2, 1), (1 % n1, n2 // 2)]

if __name__ == '__main__':
    a = data(8, 4)
    for typ, kind, f in [(2, 'c', dct2), (3, 'c', dct3), (2, 's', dst2), (3, 's', dst3)]:
        assert np.allclose(direct_cos(a, typ, kind), f(a)), (typ, kind)
    for n1, n2 in SIZES:
        a = data(n1, n2)
        for name, f in KINDS:
            if name.startswith('kComplex') is False and n1 < 2:
                continue
            out = f(a)
            cells = ', '.join('{%d, %d, %.17g}' % (i, j, out[i, j]) for i, j in picks(n1, n2))
            print('    {%d, %d, %s, %.17g, %.17g, {%s}},' % (n1, n2, name, out.sum(), (out * out).sum(), cells))
