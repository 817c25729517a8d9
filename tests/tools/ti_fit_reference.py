#!/usr/bin/python3
"""Nelder-Mead (scipy.optimize.minimize) over epsilon and delta of the qP phase-velocity misfit
mean((V(t) - v)^2) with Vp0 = 3200 and Vs0 = 1600 fixed, V the exact qP phase velocity."""
import numpy as np
from scipy.optimize import minimize

VP0, VS0 = 3200.0, 1600.0
angles = np.radians(np.arange(0.0, 91.0, 10.0))
angles[-1] = 1.570796325
noise = np.array([5.0, -3.0, 2.0, -6.0, 4.0, 1.0, -2.0, 3.0, -4.0, 6.0])


def phase_p(t, eps, delta):
    c33, c44 = VP0 ** 2, VS0 ** 2
    c11 = c33 * (1 + 2 * eps)
    c13 = np.sqrt(2 * delta * c33 * (c33 - c44) + (c33 - c44) ** 2) - c44
    s, c = np.sin(t), np.cos(t)
    d = c11 * s * s + c44 * c * c
    e = c44 * s * s + c33 * c * c
    g = (c13 + c44) * s * c
    f = d + e
    return np.sqrt((np.sqrt(f * f - 4 * (d * e - g * g)) + f) / 2)


velocities = phase_p(angles, 0.12, 0.25) + noise
res = minimize(lambda p: np.mean((phase_p(angles, p[0], p[1]) - velocities) ** 2), [0.05, 0.05],
               method="Nelder-Mead", options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 10000})
print("velocities", ", ".join("%.10f" % v for v in velocities))
print("epsilon %.8f delta %.8f misfit %.8f" % (res.x[0], res.x[1], res.fun))
