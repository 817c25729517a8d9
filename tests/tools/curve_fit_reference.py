#!/usr/bin/python3
"""References of the curve fits: scipy.optimize.curve_fit of the power, offset power, Corey and sine
models to small noisy fixtures, and scipy.interpolate.make_lsq_spline on uniform knots."""
import numpy as np
from scipy.interpolate import make_lsq_spline
from scipy.optimize import curve_fit

noise = np.array([0.03, -0.02, 0.01, -0.04, 0.02, 0.05, -0.03, 0.0, 0.02, -0.01])
x = np.arange(1.0, 11.0)


def show(name, p):
    print(name, " ".join("%.8f" % v for v in p))


y = 2 * x ** 1.5 + noise
print("power y", ", ".join("%.4f" % v for v in y))
show("power", curve_fit(lambda t, a, b: a * t ** b, x, y, p0=[0.1, 1])[0])
y3 = 1.5 * (x + 0.5) ** 1.2 + noise
print("power3 y", ", ".join("%.4f" % v for v in y3))
show("power3 a b c", curve_fit(lambda t, a, b, c: a * (t - c) ** b, x, y3, p0=[0.1, 1, 0])[0])

xs = np.linspace(0.05, 0.6, 10)


def corey(t, d, g):
    f = (1 - t - d * d) / (1 - g * g - d * d)
    return (1 - f) ** 2 * (1 - f * f)


yc = corey(xs, 0.3, 0.4) + noise * 0.1
print("corey y", ", ".join("%.6f" % v for v in yc))
show("corey d g", curve_fit(corey, xs, yc, p0=[0.1, 0.1])[0])

xd = np.arange(0.0, 360.0, 36.0)
ys = 2.0 * np.sin(np.radians(xd + 30.0)) + 0.5 + noise
print("sine y", ", ".join("%.4f" % v for v in ys))
show("sine a b c", curve_fit(lambda t, a, b, c: a * np.sin(np.radians(t + b)) + c, xd, ys, p0=[1, 0, 0])[0])

# Spline: order 4 (cubic), 6 coefficients: breakpoints uniform over [0, 3], 3 interior ones.
xsp = np.linspace(0.0, 3.0, 31)
ysp = np.sin(2 * xsp) + 0.1 * np.cos(7 * xsp)
k, dim = 3, 6
inner = np.linspace(0.0, 3.0, dim - k + 1)
t = np.r_[[0.0] * k, inner, [3.0] * k]
spl = make_lsq_spline(xsp, ysp, t, k=k)
fitted = spl(xsp)
print("spline fitted", ", ".join("%.10f" % v for v in fitted[::5]))
print("spline ss %.10f" % np.sum((ysp - fitted) ** 2))

# Error maps: numpy.polyfit of a noisy parabola.
xq = np.arange(8.0)
yq = 0.5 * xq ** 2 - 2 * xq + 1 + np.array([0.1, -0.2, 0.05, 0.15, -0.1, 0.0, 0.2, -0.05])
print("quadratic", " ".join("%.8f" % v for v in np.polyfit(xq, yq, 2)))
