#!/usr/bin/python3
"""Reference numbers for tests/core/linalg_test.cpp and tests/core/cmath_test.cpp.

Run with Debian's interpreter (python3-numpy, python3-scipy, python3-mpmath):
    /usr/bin/python3 tests/tools/linalg_reference.py
and paste the printed tables into the tests. numpy.linalg gives inverses, least-squares solutions and
symmetric eigen systems; mpmath (50 digits) gives log-gamma, reciprocal gamma, digamma, erf,
pi / sin(pi z), expm1 and log1p, cross-checked against scipy.special; numpy.roots gives polynomial roots.
"""

import mpmath
import numpy as np
import scipy.special as sp

mpmath.mp.dps = 50


def c_double(v):
    return repr(float(v))


def c_complex(z):
    z = complex(z)
    return "{%s, %s}" % (c_double(z.real), c_double(z.imag))


def matrix_rows(m):
    return "{" + ", ".join("{" + ", ".join(c_double(v) for v in row) + "}" for row in m) + "}"


print("// ---- inverses (numpy.linalg.inv)")
inverse_cases = [
    np.array([[4.0, -2.0, 1.0], [-2.0, 4.0, -2.0], [1.0, -2.0, 4.0]]),
    np.array([[0.0, 2.0, 1.0], [1.0, 1.0, 0.0], [3.0, 0.0, 1.0]]),  # zero leading pivot
    np.array([[2.0, 1.0, 0.0, 3.0], [1.0, -1.0, 2.0, 0.5], [0.0, 4.0, 1.0, -2.0], [5.0, 0.0, -1.0, 1.0]]),
]
for a in inverse_cases:
    print("A", matrix_rows(a))
    print("inv", matrix_rows(np.linalg.inv(a)))

print("// ---- least squares (numpy.linalg.lstsq); x is the same for A and b scaled alike")
a = np.array([[1.0, 0.5, 2.0], [2.0, -1.0, 0.3], [0.5, 3.0, -1.0], [1.5, 1.0, 1.0], [-1.0, 2.0, 0.7],
              [3.0, 0.2, -0.4]])
b = np.array([1.0, -2.0, 0.5, 3.0, 1.2, -0.7])
print("A", matrix_rows(a))
print("b", "{" + ", ".join(c_double(v) for v in b) + "}")
x = np.linalg.lstsq(a, b, rcond=None)[0]
print("x", "{" + ", ".join(c_double(v) for v in x) + "}")
for scale in (1e-6, 1e6):
    xs = np.linalg.lstsq(a * scale, b * scale, rcond=None)[0]
    print("scale", scale, "max |x_scaled - x| =", np.max(np.abs(xs - x)))

print("// ---- symmetric eigen systems (numpy.linalg.eigh, ascending; vectors in columns)")
eigen_cases = [
    np.array([[4.0, 1.0, -2.0], [1.0, 2.0, 0.5], [-2.0, 0.5, 3.0]]),
    np.array([[5.0, 2.0, 0.0, 1.0], [2.0, 4.0, 1.0, 0.0], [0.0, 1.0, 3.0, -1.0], [1.0, 0.0, -1.0, 2.0]]),
]
for m in eigen_cases:
    w, v = np.linalg.eigh(m)
    print("M", matrix_rows(m))
    print("w", "{" + ", ".join(c_double(t) for t in w) + "}")
    print("V", matrix_rows(v))

points = [complex(1, 0), complex(0.5, 0), complex(3.7, 0), complex(0.3, 0.4), complex(2.5, -1.5),
          complex(-2.3, 0.7), complex(-0.5, -3.0), complex(4.0, 12.0), complex(-7.2, 0.1),
          complex(0.1, 150.0), complex(-3.5, -0.2), complex(10.0, 1.0)]

print("// ---- z, log Gamma(z), 1 / Gamma(z) (mpmath.loggamma, mpmath.rgamma)")
for z in points:
    lg = complex(mpmath.loggamma(z))
    rg = complex(mpmath.rgamma(z))
    assert abs(lg - complex(sp.loggamma(z))) < 1e-10 * max(1.0, abs(lg))
    assert abs(rg - complex(sp.rgamma(z))) < 1e-10 * max(1e-300, abs(rg))
    print("{%s, %s, %s}," % (c_complex(z), c_complex(lg), c_complex(rg)))

print("// ---- x, psi(x) (mpmath.digamma)")
for t in [0.25, 1.5, 3.0, 7.0, 9.5, 10.0, 12.0, 25.3, 1e5, -0.5, -2.75, -10.3, 0.001]:
    d = float(mpmath.digamma(t))
    assert abs(d - sp.digamma(t)) < 1e-10 * max(1.0, abs(d))
    print("{%s, %s}," % (c_double(t), c_double(d)))

print("// ---- z, erf(z) (mpmath.erf)")
# next to the imaginary axis: the real part alone is checked there
for z in [complex(1e-9, 1), complex(1e-6, 2.5)]:
    print("near axis", z, repr(complex(mpmath.erf(z))))
erf_points = [complex(0.5, 0), complex(-1.2, 0), complex(0, 0.8), complex(0.3, 0.4), complex(1.5, -2.0),
              complex(-2.0, 1.0), complex(3.0, 3.0), complex(0.0, -4.0), complex(6.0, 5.0),
              complex(9.0, 0.5), complex(-8.5, -3.0), complex(0.0, 9.0), complex(2.0, 8.5),
              complex(0.01, 0.02)]
for z in erf_points:
    e = complex(mpmath.erf(z))
    assert abs(e - complex(sp.erf(z))) < 1e-8 * max(1.0, abs(e))
    print("{%s, %s}," % (c_complex(z), c_complex(e)))

print("// ---- z, pi / sin(pi z), expm1(z), log1p(z) (mpmath)")
for z in [complex(0.3, 0), complex(-1.7, 0), complex(2.2, 0.5), complex(0, 1.3), complex(-0.4, -0.9),
          complex(1e-9, 2e-9), complex(0.2, -0.3), complex(1.5, 0.5), complex(-0.7, 0.2)]:
    ps = complex(mpmath.pi / mpmath.sin(mpmath.pi * z))
    em = complex(mpmath.expm1(z))
    lp = complex(mpmath.log1p(z))
    print("{%s, %s, %s, %s}," % (c_complex(z), c_complex(ps), c_complex(em), c_complex(lp)))

print("// ---- polynomial roots (numpy.roots), coefficients a[0] .. a[m] (constant first)")
polys = [
    [complex(-6, 0), complex(11, 0), complex(-6, 0), complex(1, 0)],  # (z-1)(z-2)(z-3)
    [complex(1, 0), complex(0, 0), complex(0, 0), complex(0, 0), complex(1, 0)],  # z^4 + 1
    [complex(2, -1), complex(0.5, 3), complex(-1, 0.25), complex(4, 0), complex(0, 1), complex(1, 0)],
    [complex(3, 0), complex(-2, 0), complex(0, 0), complex(5, 0), complex(1, 0), complex(-1, 0),
     complex(0, 0), complex(2, 0)],
]
for p in polys:
    r = np.roots(list(reversed(p)))
    r = sorted(r, key=lambda t: (t.real, t.imag))
    print("a", "{" + ", ".join(c_complex(t) for t in p) + "}")
    print("roots", "{" + ", ".join(c_complex(t) for t in r) + "}")
