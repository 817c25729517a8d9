#!/usr/bin/python3
"""Reference values for the elastic half-space tests (tests/maps/earth_model_test.cpp and friends).

Run with Debian's interpreter (python3-sympy, python3-numpy, python3-scipy, proj-bin's geod):
    /usr/bin/python3 tests/tools/halfspace_reference.py

1. Boussinesq (vertical force) and Cerruti (horizontal force) surface-load solutions, differentiated by
   sympy, lambda = mu = 30 GPa, F = 1 MN.
2. Surface displacements of a rectangular fault from the closed-form expressions of Okada (1985),
   independent of the internal-deformation expressions of Okada (1992) that the program uses.
3. PROJ's geod on a sphere of radius 6371 (km) for the local north/east offsets.
4. The receiver-fault stress tensor: the principal axes turned in the plane of normal and slip until the
   Coulomb stress on the fault is largest (a numerical maximum, not the closed-form angle).
5. The surface displacement terms of the 2-D dip-slip dislocation from their closed form.
"""

import math
import subprocess

import numpy as np
import sympy as sp
from scipy.optimize import minimize_scalar


def point_loads():
    lam = mu = sp.Float(3e10)
    F = sp.Float(1e6)
    x, y, z = sp.symbols("x y z", real=True)
    R = sp.sqrt(x**2 + y**2 + z**2)
    t = F / (4 * sp.pi)
    # Boussinesq, z up, force pressing down.
    vert = [
        -t * x * (z / (mu * R**3) + 1 / ((lam + mu) * R * (R - z))),
        -t * y * (z / (mu * R**3) + 1 / ((lam + mu) * R * (R - z))),
        -t * (z**2 / (mu * R**3) + (lam + 2 * mu) / ((lam + mu) * mu * R)),
    ]
    # Cerruti, force along +x.
    I = F / (4 * sp.pi * mu * R)
    H = mu / (lam + mu)
    C = 1 / (R - z)
    horz = [
        I * (1 + x**2 / R**2 + H * (R * C - x**2 * C**2)),
        I * x * y * (1 / R**2 - H * C**2),
        I * x * (z / R**2 - H * C),
    ]
    points = [(1000, 0, 0), (0, 0, -1000), (300, -400, -200), (-700, 250, 0), (150, 80, -900)]
    for name, u in (("vertical", vert), ("horizontal", horz)):
        print(f"// {name} load: x, y, z, then ux uy uz and the nine derivatives")
        vec = list(u) + [sp.diff(u[c], v) for v in (x, y, z) for c in range(3)]
        for p in points:
            vals = [float(e.subs({x: p[0], y: p[1], z: p[2]}).evalf(20)) for e in vec]
            print("{" + ", ".join(str(v) for v in p) + ", {" + ", ".join(f"{v:.9e}" for v in vals) + "}},")


def okada85_surface(alpha_lame, x, y, depth, dip, al1, al2, aw1, aw2, u1, u2, u3):
    """Surface displacement (z = 0) of a rectangle, Okada (1985), mu / (lambda + mu) given."""
    m = alpha_lame
    sd, cd = math.sin(dip), math.cos(dip)
    p = y * cd + depth * sd
    q = y * sd - depth * cd

    def f(xi, eta):
        R = math.sqrt(xi * xi + eta * eta + q * q)
        X = math.sqrt(xi * xi + q * q)
        yt = eta * cd + q * sd
        dt = eta * sd - q * cd
        th = math.atan(xi * eta / (q * R))
        I5 = m * 2 / cd * math.atan((eta * (X + q * cd) + X * (R + X) * sd) / (xi * (R + X) * cd))
        I4 = m / cd * (math.log(R + dt) - sd * math.log(R + eta))
        I3 = m * (1 / cd * yt / (R + dt) - math.log(R + eta)) + sd / cd * I4
        I2 = m * (-math.log(R + eta)) - I3
        I1 = m * (-1 / cd * xi / (R + dt)) - sd / cd * I5
        ss = -u1 / (2 * math.pi) * np.array([
            xi * q / (R * (R + eta)) + th + I1 * sd,
            yt * q / (R * (R + eta)) + q * cd / (R + eta) + I2 * sd,
            dt * q / (R * (R + eta)) + q * sd / (R + eta) + I4 * sd,
        ])
        ds = -u2 / (2 * math.pi) * np.array([
            q / R - I3 * sd * cd,
            yt * q / (R * (R + xi)) + cd * th - I1 * sd * cd,
            dt * q / (R * (R + xi)) + sd * th - I5 * sd * cd,
        ])
        ts = u3 / (2 * math.pi) * np.array([
            q * q / (R * (R + eta)) - I3 * sd * sd,
            -dt * q / (R * (R + xi)) - sd * (xi * q / (R * (R + eta)) - th) - I1 * sd * sd,
            yt * q / (R * (R + xi)) + cd * (xi * q / (R * (R + eta)) - th) - I5 * sd * sd,
        ])
        return ss + ds + ts

    return (f(x + al1, p + aw1) - f(x + al1, p - aw2) - f(x - al2, p + aw1) + f(x - al2, p - aw2))


def okada85_cases():
    print("// Okada (1985) surface displacement: x, y, depth, dip (deg), al1, al2, aw1, aw2, d1, d2, d3, ux uy uz")
    cases = [
        (10, 20, 50, 70, 5, 7, 4, 6, 1, 1, 1),
        (-15, 8, 12, 30, 10, 10, 5, 5, 1, 0, 0),
        (3, -9, 12, 30, 10, 10, 5, 5, 0, 1, 0),
        (25, 30, 20, 50, 8, 12, 6, 3, 0, 0, 1),
        (0.5, 4, 6, 80, 3, 3, 2, 4, 0.7, -0.4, 0.2),
    ]
    mu_over = 0.5  # lambda = mu
    for c in cases:
        x, y, dep, dip, al1, al2, aw1, aw2, d1, d2, d3 = c
        u = okada85_surface(mu_over, x, y, dep, math.radians(dip), al1, al2, aw1, aw2, d1, d2, d3)
        print("{" + ", ".join(str(v) for v in c) + ", {" + ", ".join(f"{v:.9e}" for v in u) + "}},")


def geod_cases():
    print("// geod on a 6371 km sphere: lat1, lon1, lat2, lon2, north, east (km)")
    cases = [(0, 0, 0, 1), (0, 0, 1, 0), (0, 0, 0, -1), (10, -179, 12, 179), (10, 179, 9, -179),
             (35.5, 139.2, 36.1, 140.0), (-33, -70, -34, -71.5), (60, 10, 59.5, 10.8), (45, 0, 45, 90)]
    for lat1, lon1, lat2, lon2 in cases:
        out = subprocess.run(["geod", "+a=6371", "+es=0", "-I", "-f", "%.12f"],
                             input=f"{lat1} {lon1} {lat2} {lon2}\n", capture_output=True, text=True,
                             check=True).stdout.split()
        az, dist = float(out[0]), float(out[2])
        north = dist * math.cos(math.radians(az))
        east = dist * math.sin(math.radians(az))
        print(f"{{{lat1}, {lon1}, {lat2}, {lon2}, {north:.9f}, {east:.9f}}},")


def fault_vectors(strike, dip, rake):
    # Aki and Richards, north-east-down.
    f, d, l = map(math.radians, (strike, dip, rake))
    n = np.array([-math.sin(d) * math.sin(f), math.sin(d) * math.cos(f), -math.cos(d)])
    s = np.array([math.cos(l) * math.cos(f) + math.cos(d) * math.sin(l) * math.sin(f),
                  math.cos(l) * math.sin(f) - math.cos(d) * math.sin(l) * math.cos(f),
                  -math.sin(l) * math.sin(d)])
    return n, s


def coulomb_tensor(s1, s2, s3, strike, dip, rake, p, mu):
    pairs = [(s2, s3, s1), (s3, s1, s2), (s1, s2, s3)]
    cfs_of = lambda a, b: 0.5 * abs(a - b) * math.sqrt(1 + mu * mu) + mu * (0.5 * (a + b) + p)
    vals = [cfs_of(a, b) for a, b, _ in pairs]
    a, b, third = pairs[int(np.argmax(vals))]
    sig1, sig3 = max(a, b), min(a, b)
    n, s = fault_vectors(strike, dip, rake)

    def tensor(psi):
        e1 = math.cos(psi) * n + math.sin(psi) * s
        e3 = math.sin(psi) * n - math.cos(psi) * s
        e2 = np.cross(e1, e3)
        return sig1 * np.outer(e1, e1) + sig3 * np.outer(e3, e3) + third * np.outer(e2, e2)

    def minus_coulomb(psi):
        T = tensor(psi)
        tr = T @ n
        return -(tr @ s + mu * (tr @ n + p))

    best = minimize_scalar(minus_coulomb, bounds=(0, math.pi / 2), method="bounded",
                           options={"xatol": 1e-12})
    T = tensor(best.x)
    return max(vals), -best.fun, T


def stress_cases():
    print("// receiver fault: s1 s2 s3 strike dip rake p mu -> cfs (max Mohr), coulomb on fault, t11 t22 t33 t12 t23 t13")
    for c in [(-100, -50, -10, 30, 60, 90, 0, 0.6), (-30, -80, -50, 120, 45, -60, 5, 0.4),
              (20, -40, 5, 200, 80, 10, -3, 0.0)]:
        cfs, on_fault, T = coulomb_tensor(*c)
        vals = [cfs, on_fault, T[0, 0], T[1, 1], T[2, 2], T[0, 1], T[1, 2], T[0, 2]]
        print("{" + ", ".join(str(v) for v in c) + ", {" + ", ".join(f"{v:.9f}" for v in vals) + "}},")
    print("// mechanism product (nA.nB)(sA.sB): strike1 dip1 rake1 strike2 dip2 rake2 -> value")
    for c in [(30, 60, 90, 50, 40, 120), (0, 90, 0, 90, 90, 180), (210, 35, -75, 10, 70, 20)]:
        nA, sA = fault_vectors(*c[:3])
        nB, sB = fault_vectors(*c[3:])
        print("{" + ", ".join(str(v) for v in c) + f", {float((nA @ nB) * (sA @ sB)):.12f}}},")


def dip_slip_2d():
    print("// 2-D dip slip at the surface: x0, h, x, dip (deg) -> first, second displacement term")
    for x0, h, x, dip in [(0, 5, 3, 30), (2, 4, -6, 60), (-1, 3, 10, 75)]:
        zeta = (x - x0) / h
        S, C = math.sin(math.radians(dip)), math.cos(math.radians(dip))
        first = C * math.atan(zeta) + (S - zeta * C) / (1 + zeta * zeta)
        second = -(S * math.atan(zeta) + (C + zeta * S) / (1 + zeta * zeta))
        print(f"{{{x0}, {h}, {x}, {dip}, {first:.9f}, {second:.9f}}},")


def velocities():
    lam = mu = 3e10
    rho = 2700
    vp, vs = math.sqrt((lam + 2 * mu) / rho), math.sqrt(mu / rho)
    print(f"// Vp {vp:.9f} Vs {vs:.9f} Vp/Vs {vp / vs:.9f}")


if __name__ == "__main__":
    point_loads()
    okada85_cases()
    geod_cases()
    stress_cases()
    dip_slip_2d()
    velocities()
