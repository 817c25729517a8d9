#pragma once
// Escape counts of the Mandelbrot iterations z -> z^2 + c, z^3 + c, z^4 + c from z = 0, and of the
// Julia iteration z -> z^2 + JuliaConstant, at most 512 steps; images coloured by them.
// Window arguments: real minimum, real maximum, imaginary minimum, imaginary maximum (null: -2, 1,
// -1.5, 1.5); at least two pixels a direction. Kind 2, 3, 4: Mandelbrot powers; any other: Julia.

#include <complex>

extern std::complex<double> JuliaConstant; // -0.7269 + 0.1889i

// The first i with |z_i|^2 > 4, or 512.
int MandelbrotCount2(double re, double im);
int MandelbrotCount3(double re, double im);
int MandelbrotCount4(double re, double im);
// Steps while |z| < 2, at most 512; 0 for a start with |z| >= 2.
int JuliaCount(std::complex<double> z);
// The count of a kind at the point re + i im (the start of the Julia iteration).
int EscapeCount(int kind, double re, double im);

// 24-bit pixels (blue, green, red), rows of 3 width bytes rounded up to a multiple of 4: (32 k, 16 k,
// 8 k) modulo 256 for the count k. Returns 1.
int FractalImage(const double* window, unsigned char* bytes, int width, int height, int kind);
// Rows of width colour triples: ((k mod 8) 32, (k mod 16) 16, (k mod 32) 8) / 255. The second argument
// is not used. Returns 1.
int FractalColours(const double* window, const void* unused, float** rows, int width, int height, int kind);
