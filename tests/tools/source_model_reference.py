#!/usr/bin/python3
"""Reference numbers for the point-source model tests (numpy).

Radiation: the textbook P, SV and SH radiation patterns of a double couple (x north, y east, z down;
take-off angle i from down, azimuth phi from north, phi measured from the strike), checked here against
the contraction of the tensor M = s n^T + n s^T with the ray and polarisation vectors.
Moment tensors: isotropic part iso sqrt(2/3) I, double couple s n^T + n s^T, CLVD (2 b b^T - n n^T -
s s^T) / sqrt(3) with b = n x s the null axis, weighted as the model weights them; their
eigen-decomposition by numpy.linalg.eigh.
Convolution: numpy.convolve, the first n samples.
Element seismograms: the coefficient form of a moment tensor on a small Green's set whose samples
are given by a formula that the test repeats."""
import numpy as np

D = np.pi / 180


def normal_slip(strike, dip, rake):
    f, d, r = strike * D, dip * D, rake * D
    n = np.array([-np.sin(d) * np.sin(f), np.sin(d) * np.cos(f), -np.cos(d)])
    s = np.array([np.cos(r) * np.cos(f) + np.sin(r) * np.cos(d) * np.sin(f),
                  np.cos(r) * np.sin(f) - np.sin(r) * np.cos(d) * np.cos(f),
                  -np.sin(r) * np.sin(d)])
    return n, s


def textbook(strike, dip, rake, i, az):
    f, d, r, i = (az - strike) * D, dip * D, rake * D, i * D
    sd, cd, s2d, c2d = np.sin(d), np.cos(d), np.sin(2 * d), np.cos(2 * d)
    sr, cr = np.sin(r), np.cos(r)
    P = (cr * sd * np.sin(i) ** 2 * np.sin(2 * f) - cr * cd * np.sin(2 * i) * np.cos(f)
         + sr * s2d * (np.cos(i) ** 2 - np.sin(i) ** 2 * np.sin(f) ** 2)
         + sr * c2d * np.sin(2 * i) * np.sin(f))
    SV = (sr * c2d * np.cos(2 * i) * np.sin(f) - cr * cd * np.cos(2 * i) * np.cos(f)
          + 0.5 * cr * sd * np.sin(2 * i) * np.sin(2 * f)
          - 0.5 * sr * s2d * np.sin(2 * i) * (1 + np.sin(f) ** 2))
    SH = (cr * cd * np.cos(i) * np.sin(f) + cr * sd * np.sin(i) * np.cos(2 * f)
          + sr * c2d * np.cos(i) * np.cos(f) - 0.5 * sr * s2d * np.sin(i) * np.sin(2 * f))
    return P, SV, SH


def contraction(M, i, az):
    i, f = i * D, az * D
    l = np.array([np.sin(i) * np.cos(f), np.sin(i) * np.sin(f), np.cos(i)])
    sv = np.array([np.cos(i) * np.cos(f), np.cos(i) * np.sin(f), -np.sin(i)])
    sh = np.array([-np.sin(f), np.cos(f), 0.0])
    return l @ M @ l, l @ M @ sv, l @ M @ sh


print("// Radiation: strike, dip, rake, take-off, azimuth, P, SV, SH")
for mech in [(30, 90, 0), (30, 90, 90), (30, 45, 90), (110, 45, -90)]:
    n, s = normal_slip(*mech)
    M = np.outer(s, n) + np.outer(n, s)
    for i, az in [(20, 10), (50, 75), (80, 200), (35, 300), (65, 135)]:
        ref = textbook(*mech, i, az)
        assert np.allclose(ref, contraction(M, i, az), atol=1e-12)
        print("{%d, %d, %d, %d, %d, %.12f, %.12f, %.12f}," % (*mech, i, az, *ref))


def tensor(iso, clvd, strike, dip, rake):
    n, s = normal_slip(strike, dip, rake)
    b = np.cross(n, s)
    l = np.sqrt(1 - iso * iso)
    M = iso * np.sqrt(2 / 3) * np.eye(3)
    M += l * np.sqrt(1 - clvd * clvd) * (np.outer(s, n) + np.outer(n, s))
    M += l * clvd / np.sqrt(3) * (2 * np.outer(b, b) - np.outer(n, n) - np.outer(s, s))
    return M, b


print("// Moment tensors: iso, clvd, strike, dip, rake, M11 M12 M13 M22 M23 M33, eigenvalues,")
print("// eigenvectors (columns), null-axis eigenvalue and null axis")
for case in [(0, 0, 40, 60, 88), (1, 0, 40, 60, 88), (0.5, 0, 120, 30, -70), (0, 0.6, 40, 60, 88),
             (0.3, -0.4, 200, 75, 150)]:
    M, b = tensor(*case)
    w, v = np.linalg.eigh(M)
    wb = b @ M @ b
    assert np.allclose(M @ b, wb * b, atol=1e-12)
    el = [M[0, 0], M[0, 1], M[0, 2], M[1, 1], M[1, 2], M[2, 2]]
    print("{{%g, %g, %g, %g, %g}, {%s}, {%s}, {%s}, %.12f, {%s}}," % (
        *case, ", ".join("%.12f" % x for x in el), ", ".join("%.12f" % x for x in w),
        ", ".join("%.12f" % x for x in v.T.flatten()), wb, ", ".join("%.12f" % x for x in b)))

print("// Convolution")
f = np.array([0.2, 0.5, 0.3, -0.1])
series = np.array([1.0, -2.0, 0.5, 3.0, 0.0, 0.0, 1.5, -1.0, 2.0, 0.25])
print("{%s}" % ", ".join("%.12f" % x for x in np.convolve(f, series)[:len(series)]))

# Green's functions ZDD RDD TDD ZDS RDS TDS ZSS RSS TSS ZEX REX of N samples: g_k[i] =
# sin(0.7 (k + 1) i + 0.3 k) / (k + 1), TDD zero.
N = 8
G = np.array([[np.sin(0.7 * (k + 1) * i + 0.3 * k) / (k + 1) for i in range(N)] for k in range(11)])
G[2] = 0.0
Mt = np.array([[0.3, -0.7, 0.2], [-0.7, -0.5, 0.4], [0.2, 0.4, 0.9]])
az = 37.0
a = az * D
cZ = [(2 * Mt[2, 2] - Mt[0, 0] - Mt[1, 1]) / 6, -np.cos(a) * Mt[0, 2] - np.sin(a) * Mt[1, 2],
      -0.5 * (Mt[0, 0] - Mt[1, 1]) * np.cos(2 * a) - Mt[0, 1] * np.sin(2 * a), np.trace(Mt) / 3]
cT = [0.0, -np.sin(a) * Mt[0, 2] + np.cos(a) * Mt[1, 2],
      -0.5 * (Mt[0, 0] - Mt[1, 1]) * np.sin(2 * a) + Mt[0, 1] * np.cos(2 * a), 0.0]
Z = cZ[0] * G[0] + cZ[1] * G[3] + cZ[2] * G[6] + cZ[3] * G[9]
R = cZ[0] * G[1] + cZ[1] * G[4] + cZ[2] * G[7] + cZ[3] * G[10]
T = cT[1] * G[5] + cT[2] * G[8]
print("// Coefficient form at azimuth 37: Z, R, T")
for x in (Z, R, T):
    print("{%s}," % ", ".join("%.12f" % v for v in x))
