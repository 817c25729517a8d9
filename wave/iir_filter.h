#pragma once
// Digital IIR filters after the SAC design scheme: an analog low-pass prototype (Butterworth, Bessel,
// Chebyshev type I or II), a band transformation at pre-warped corners, and the bilinear transform into
// a cascade of second-order sections.
//
// Sections live in two caller-owned arrays, numerator sn and denominator sd, three values per section
// (section j at 3j, 3j+1, 3j+2). During design a triple holds the analog coefficients of s^0, s^1, s^2;
// after the bilinear step the digital coefficients of z^0, z^-1, z^-2, with sd[3j] == 1. The cascade's
// whole gain sits in the numerator of section 0.
//
// Sizes: "LP" and "HP" give one section per prototype root (order - order/2), "BP" and "BR" one section
// per order, so sn and sd need 3 * order doubles for a band design (30 holds any order-10 band design).

#include <complex>

// Prototype tables are fixed: up to 10 roots, so Butterworth and Chebyshev orders 1..20, Bessel 1..8.
constexpr int kIirMaxRoots = 10;
constexpr int kIirMaxOrder = 20;
constexpr int kIirMaxBesselOrder = 8;

using IirComplex = std::complex<double>;

// The analog low-pass prototype, held during one design. Roots are numbered 1..10 as in the design
// scheme; element 0 of poles and zeros is spare. Row k-1 of tags describes root k: "SP" a real pole,
// "CP" a conjugate pole pair (its upper pole), "CPZ" a pole pair with a conjugate zero pair.
struct IirPrototype {
    IirComplex poles[kIirMaxRoots + 1];
    IirComplex zeros[kIirMaxRoots + 1];
    char tags[kIirMaxRoots][4];
    int count = 0;        // roots (or root pairs) in use
    double dcValue = 1.0; // gain the finished filter is normalised to
};

// Designs the sections. band: "LP", "HP", "BP", "BR"; prototype: "BU", "BE", "C1", "C2" (only the first
// two characters count). a: Chebyshev stop-band attenuation factor (> 1), trbndw: Chebyshev transition
// bandwidth as a fraction of the pass band (both ignored by "BU" and "BE"). fl, fh: corners in Hz ("LP"
// uses only fh, "HP" only fl), dt: sample interval in seconds.
// Returns 1 with sn, sd and nsects filled; 0 for an unknown prototype (two lines on stderr), an unknown
// band code or an order outside the prototype tables, with sn, sd and nsects left as they were.
int DesignIirFilter(int order, const char* band, const char* prototype, double a, double trbndw, double fl,
                    double fh, double dt, double* sn, double* sd, int* nsects);

// Runs the cascade over data[0..n-1] in place; a second, backward pass over all sections when zeroPhase
// is non-zero. Arithmetic in double, each section's output stored as float.
void ApplyIirFilter(float* data, int n, int zeroPhase, const double* sn, const double* sd, int nsects);
// The same on a double series (nothing rounded).
void ApplyIirFilterDouble(double* data, int n, int zeroPhase, const double* sn, const double* sd, int nsects);

// ---- Design steps (used by DesignIirFilter, open for tests) ----

// Copies min(length, width) characters of tag into row, pads with blanks to width and terminates.
void CopyPaddedTag(char* row, int width, const char* tag, int length);

// Prototype poles; each resets proto. Orders outside the tables leave no roots (see DesignIirFilter).
void ButterworthPoles(int order, IirPrototype* proto);
void BesselPoles(int order, IirPrototype* proto);
// Chebyshev type I ripple parameter eps (and the pass-band ripple 1/sqrt(1 + eps^2)) from a and trbndw.
void ChebyshevParameters(double a, double trbndw, int order, double* eps, double* ripple);
void Chebyshev1Poles(int order, double eps, IirPrototype* proto);
// Chebyshev type II poles and zeros; omegar = 1 + trbndw is the stop-band edge over the corner.
void Chebyshev2Roots(int order, double a, double omegar, IirPrototype* proto);

// Pre-warped analog frequency for the bilinear transform: tan(2 pi f t / 2) * 2 / t / (2 pi).
double WarpFrequency(double f, double t);

// Band transformations: analog sections from the prototype, nsects set to their number.
// LowPassSections and LowToHighPassSections also apply dcValue; ScaleToCutoff then moves them to f.
void LowPassSections(const IirPrototype& proto, double* sn, double* sd, int* nsects);
void LowToHighPassSections(const IirPrototype& proto, double* sn, double* sd, int* nsects);
void ScaleToCutoff(double* sn, double* sd, int nsects, double f);
void LowToBandPassSections(const IirPrototype& proto, double flw, double fhw, double* sn, double* sd,
                           int* nsects);
void LowToBandRejectSections(const IirPrototype& proto, double flw, double fhw, double* sn, double* sd,
                             int* nsects);

// Bilinear transform of analog sections into digital ones, in place.
void BilinearSections(double* sn, double* sd, int nsects);
