#!/usr/bin/python3
"""Reference values of the fractal random media and the correlated fields (scipy.special, numpy.fft).

The deviates are those of the library's 15-bit generator (state = 214013 state + 2531011 modulo 2^32,
deviate = bits 16 .. 30 of the state), replayed here from the seed the tests set.
"""
import numpy as np
from scipy import special

class Rand15:
    def __init__(self, seed):
        self.state = seed & 0xffffffff
    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xffffffff
        return (self.state >> 16) & 0x7fff
    def uniform(self, a, b):
        return a + self.next() * (b - a) / 32768.0

def f32(x):
    return float(np.float32(x))

def von_karman(r, a, H):
    d = abs(r) / a
    if d < 1e-10:
        return 1.0
    k = f32(special.kv(H, d))
    if k < 0:
        return 0.0
    return 2.0 ** (1 - H) * d ** H * k / special.gamma(H)

def spectrum(k, h, a, H):
    return (special.gamma(H + 1.5) * a ** 3 / (np.pi ** 1.5 * special.gamma(H))
            * (1 + a * a * k * k) ** (-H - 1.5) * np.exp(-h * h * k * k))

def profile(rng, n, hscale, H):
    out = [None] * (n + 1)
    f = 2.0 ** (-H)
    step = n // 4
    scale = hscale * f
    for i in range(0, n + 1, step):
        out[i] = scale * rng.uniform(-0.5, 0.5)
    while step > 0:
        for i in range(step, n, 2 * step):
            out[i] = scale * rng.uniform(-0.5, 0.5) + (out[i - step] + out[i + step]) / 2
        step //= 2
        scale *= f
    return out

def surface_n2(rng, sigma, H):
    """The n = 2 case written out: corners 0, the diamond value at (1, 1), square values at (0, 1)
    and (1, 0) from wrapped neighbours, copied to (2, 1) and (1, 2)."""
    f = 2.0 ** (-H)
    scale = sigma * f
    g = np.zeros((3, 3), dtype=np.float32)
    g[1, 1] = np.float32(0.0 + scale * rng.uniform(-0.5, 0.5))
    # row 0, column 1: up wraps to row 1, down row 1, left column 0, right column 2
    g[0, 1] = np.float32((g[1, 1] + g[1, 1] + g[0, 0] + g[0, 2]) / 4.0 + scale * rng.uniform(-0.5, 0.5))
    g[2, 1] = g[0, 1]
    # row 1, column 0: up row 0, down row 2, left wraps to column 1, right column 1
    g[1, 0] = np.float32((g[0, 0] + g[2, 0] + g[1, 1] + g[1, 1]) / 4.0 + scale * rng.uniform(-0.5, 0.5))
    g[1, 2] = g[1, 0]
    return g

def generate2d(seed, lo, hi, H, scl, length, nx, ny):
    n1 = 4
    while n1 < nx:
        n1 *= 2
    n2 = 4
    while n2 < ny:
        n2 *= 2
    rng = Rand15(seed)
    w = np.array([[rng.uniform(lo, hi) for _ in range(n2)] for _ in range(n1)])
    step = 4.0 * length / nx
    k = np.array([[von_karman(np.sqrt(i * i + j * j) * step, scl, H) for j in range(n2)] for i in range(n1)])
    k[0, 0] = 1.0
    k /= k.sum()
    return np.real(np.fft.ifft2(np.fft.fft2(w) * np.fft.fft2(k)))[:nx, :ny]

def generate1d(seed, lo, hi, H, scl, length, n):
    m = 4
    while m < n:
        m *= 2
    rng = Rand15(seed)
    w = np.array([rng.uniform(lo, hi) for _ in range(m)])
    step = 2.0 * length / n
    k = np.array([von_karman(i * step, scl, H) for i in range(m)])
    k /= k.sum()
    return (np.real(np.fft.ifft(np.fft.fft(w) * np.fft.fft(k))) / 2.0)[:n]

def row(values):
    return ', '.join('%.17g' % v for v in values)

if __name__ == '__main__':
    print('// Correlation(r, a) and Spectrum(k, h, a): H, r, a, correlation, k, h, spectrum')
    for H in (0.3, 0.5, 0.8):
        for r, a, k, h in ((0.5, 1.0, 0.5, 0.0), (2.0, 0.5, 3.0, 0.1), (1e-3, 2.0, 0.01, 1.0), (40.0, 1.0, 10.0, 0.0)):
            print('    {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g},'
                  % (H, r, a, von_karman(r, a, H), k, h, spectrum(k, h, a, H)))
    print('// profiles, seed 12345, hScale 2, H 0.7: n = 8 and n = 4')
    for n in (8, 4):
        print('    {%s},' % row(profile(Rand15(12345), n, 2.0, 0.7)))
    print('// surface n = 2, seed 777, sigma 10, H 0.5, rows of 3')
    print('    {%s},' % row(surface_n2(Rand15(777), 10.0, 0.5).ravel()))
    H = f32(0.3)
    print('// Generate2D, seed 4242, uniform -1 .. 1, fractal H 0.3, scl 0.5, length 1, 5 x 3')
    print('    {%s},' % row(generate2d(4242, -1.0, 1.0, H, 0.5, 1.0, 5, 3).ravel()))
    print('// Generate1D, seed 99, uniform -1 .. 1, fractal H 0.3, scl 0.5, length 1, n 6')
    print('    {%s},' % row(generate1d(99, -1.0, 1.0, H, 0.5, 1.0, 6)))
