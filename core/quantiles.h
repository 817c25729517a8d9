#pragma once
// Quantiles of the t and chi-square distributions for any degrees of freedom: the inverse of the
// distribution function by a safeguarded Newton iteration on the logarithm of the nearer tail, so that
// extreme tails keep their relative accuracy. NaN for p outside (0, 1) or dof not above 0 (0 and 1 give
// the infinities of the distribution's ends).
double StudentTInverse(double p, double dof);
double ChiSquareInverse(double p, double dof);
