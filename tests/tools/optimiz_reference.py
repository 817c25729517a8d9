#!/usr/bin/python3
"""Reference minima and integrals for tests/core/numerics/optimiz_test.cpp (scipy.optimize, scipy.integrate)."""
import numpy as np
from scipy import optimize, integrate


def rosen(x):
    return (1 - x[0]) ** 2 + 100 * (x[1] - x[0] ** 2) ** 2


def wood(x):
    return (100 * (x[1] - x[0] ** 2) ** 2 + (1 - x[0]) ** 2 + 90 * (x[3] - x[2] ** 2) ** 2 + (1 - x[2]) ** 2
            + 10 * (x[1] - 1 + x[3] - 1) ** 2 + (x[1] - 1 - (x[3] - 1)) ** 2 / 10)


r = optimize.minimize(rosen, [-1.2, 1.0], method="Powell", options={"xtol": 1e-8, "ftol": 1e-12})
print("Powell Rosenbrock from (-1.2, 1):", repr(r.x), r.fun)
w = optimize.minimize(wood, [-3.0, -1.0, -3.0, -1.0], method="Powell", options={"xtol": 1e-8, "ftol": 1e-12})
print("Powell Wood from (-3, -1, -3, -1):", repr(w.x), w.fun)

# Brent along the Rosenbrock valley line x1 = 1 (a function of x0 alone).
line = lambda t: rosen([t, 1.0])
b = optimize.minimize_scalar(line, bracket=(-2.0, -0.5, 0.0), method="brent", tol=1e-10)
print("Brent on rosen(t, 1):", repr(b.x), b.fun)
b2 = optimize.minimize_scalar(lambda t: rosen([-1.2 + t, 1.0 + t]), bracket=(0.0, 1.0), method="brent",
                              tol=1e-10)
print("Brent on rosen(-1.2 + t, 1 + t):", repr(b2.x), b2.fun)

for name, f, a, c in [("exp(-x^2)", lambda x: np.exp(-x * x), 0.0, 2.0),
                      ("sin(x)", np.sin, 0.0, np.pi),
                      ("x^3 - 2x", lambda x: x ** 3 - 2 * x, -1.0, 3.0),
                      ("1/(1+x^2)", lambda x: 1 / (1 + x * x), -5.0, 5.0),
                      ("sqrt(x)", np.sqrt, 0.0, 1.0)]:
    v, err = integrate.quad(f, a, c, epsabs=1e-13, epsrel=1e-13)
    print("quad", name, a, c, repr(v))

# The quadratic 1/2 x^T A x - b^T x of the variable-metric test.
A = np.array([[4.0, 1.0, 0.5], [1.0, 3.0, 0.2], [0.5, 0.2, 2.0]])
rhs = np.array([1.0, -2.0, 0.5])
print("quadratic minimum:", repr(np.linalg.solve(A, rhs)))
