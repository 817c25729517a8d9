#!/usr/bin/env python3
"""Reference for the mean direction of azimuth/plunge pairs drawn by the polar plot.

Unit vectors (sin a cos p, cos a cos p, sin p); the mean is refined by reversing the vectors that point
away from it until two successive means agree (dot product above 0.99, at most 10 rounds). The angles
are phi from +x and theta from +z folded into the upper hemisphere; the errors are the root means of
|phi_i - phi| (less 90 when above 90) and of (theta_i - theta)^2, summed in 32-bit floats.
Run by hand: python3 tests/tools/table_polar_reference.py
"""
import numpy as np

AZ = [10.0, 30.0, 50.0, 200.0]
PL = [30.0, 45.0, 60.0, 20.0]


def unit(a, p):
    return np.array([np.sin(a) * np.cos(p), np.cos(a) * np.cos(p), np.sin(p)])


def normalised(v):
    return v / np.linalg.norm(v)


def angles_deg(v):
    theta = np.arccos(v[2])
    phi = 0.0 if abs(v[2]) > 0.99999 else np.arctan2(v[1], v[0])
    if theta > np.pi / 2:
        theta = np.pi - theta
        phi += np.pi
    return np.degrees(phi), np.degrees(theta)


def main():
    vs = [unit(np.radians(a), np.radians(p)) for a, p in zip(AZ, PL)]
    m = normalised(np.sum(vs, axis=0))
    for _ in range(10):
        nxt = normalised(np.sum([v if v @ m >= 0 else -v for v in vs], axis=0))
        if nxt @ m > 0.99:
            break
        m = nxt
    phi, theta = angles_deg(nxt)
    s1 = np.float32(0)
    s2 = np.float32(0)
    for v in vs:
        f = v if v @ nxt >= 0 else -v
        pi, ti = angles_deg(f)
        d1 = abs(pi - phi)
        if d1 > 90:
            d1 -= 90
        s1 = np.float32(s1 + np.float32(d1))
        s2 = np.float32(s2 + np.float32((ti - theta) ** 2))
    n = np.float32(len(vs))
    print("(Az, Pl) <Az>=%.2f, SE=%.2f, <Pl>=%.2f, SE=%.2f"
          % (90 - phi, np.sqrt(s1 / n), 90 - theta, np.sqrt(s2 / n)))


if __name__ == "__main__":
    main()
