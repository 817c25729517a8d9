#!/usr/bin/python3
"""Reference fits of synthetic Brune spectra (gamma 1, n 2) for the source-spectrum fit tests.

Observed log10 amplitudes y(f) of a point source with path attenuation are fitted with
scipy.optimize.curve_fit on the same log-amplitude model as the fit stage, in mode 2 (Mw, fc),
mode 3 (Mw, fc, n) and mode 4 (Mw, fc, Q0, alfa; moment offset 9.1)."""
import numpy as np
from scipy.optimize import curve_fit

Q0, ALFA, V, VG, R, RHO, KAPPA = 500.0, 0.5, 6000.0, 3500.0, 20000.0, 2700.0, 0.0
G = 1.0 / R
MW, FC = 2.0, 5.0
f = 0.5 + 0.25 * np.arange(200)


def log_model(f, mw, fc, n=2.0, gamma=1.0, q0=Q0, alfa=ALFA, offset=9.05):
    m0 = 10.0 ** (1.5 * mw + offset)
    omega0 = m0 / (4 * np.pi * 0.83 * RHO * V ** 3) * 1000.0
    shape = (1.0 + (f / fc) ** (gamma * n)) ** (-1.0 / gamma)
    path = np.exp(-np.pi * f * (R / VG) / (q0 * f ** alfa))
    return np.log10(G * omega0 * shape * path * np.exp(-np.pi * KAPPA * f))


clean = log_model(f, MW, FC)
noisy = clean + 0.05 * np.sin(1.7 * np.arange(200) + 0.3)
mw0 = 1.8
fc0 = 10 ** ((4 - mw0) / 3)
for name, y in (("clean", clean), ("noisy", noisy)):
    p2, _ = curve_fit(lambda f, mw, fc: log_model(f, mw, fc), f, y, p0=[mw0, fc0])
    p3, _ = curve_fit(lambda f, mw, fc, n: log_model(f, mw, fc, n), f, y, p0=[mw0, fc0, 2.0])
    p4, _ = curve_fit(lambda f, mw, fc, q0, a: log_model(f, mw, fc, q0=q0, alfa=a, offset=9.1), f, y,
                      p0=[mw0, fc0, Q0 * 0.8, ALFA * 0.8], maxfev=20000)
    print(name, "mode2", np.array2string(p2, precision=8))
    print(name, "mode3", np.array2string(p3, precision=8))
    print(name, "mode4", np.array2string(p4, precision=8))
