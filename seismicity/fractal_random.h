#pragma once
// Fractal members of the QZ_Rand family (seismicity/random.h) and the factory that builds any member
// from a key=value text. All draw from the shared 15-bit generator.

#include "seismicity/random.h"

class QZ_MultiVarObj;

// A medium with a von Karman correlation function whose values follow a power law truncated to
// sCut .. lCut (density ~ |x|^(H - 2)).
class QZ_Rand_Fract : public QZ_Rand {
public:
    // sCut = 0.001 for sCutArg 0; lCut = lCutArg when sCutArg < lCutArg, else sCutArg x 1e6.
    QZ_Rand_Fract(double sCutArg, double H, double lCutArg);
    double Pdf(double x) override;
    double Cdf(double x) override; // 0
    double Entropy() override;     // 0
    double RangeLow() override;    // sCut
    double RangeHigh() override;   // lCut
    // 2^(1-H) d^H K_H(d) / Gamma(H), d = |r| / a (K_H in single precision); 1 for d < 1e-10, 0 when K_H
    // is negative. A length a of 0 is the white kernel: 1 at r = 0, else 0.
    double Correlation(double r, double a) override;
    double Spectrum(double k, double h, double a) override;
    int Generate(double* out, int n) override; // truncated power law
    virtual int GenerateF(float* out, int n);  // the same into floats

    double hurst;
    double sCut;
    double lCut;
};

// Fractional Brownian profiles and surfaces by midpoint displacement.
class QZ_Rand_Fract_BM : public QZ_Rand_Fract {
public:
    // Display range -hScale .. hScale (held in sCut and lCut), variance 0.1 hScale.
    QZ_Rand_Fract_BM(double H, double hScale, double lDim);
    // The first n values of a profile over the smallest power of two >= n (at least 4). Returns 1.
    int Generate(double* out, int n) override;

    // out[0 .. n] (n + 1 values). 1, or 0 (nothing written) when n is below 4 or not a power of two.
    static int GenerateProfile(double* out, int n, double hScale, double H);
    // Diamond-square surface on an (n + 1) x (n + 1) row-major grid with wrap-around edges (n a power of
    // two); the corners are 0. Returns 1.
    static int GenerateSurface(float* grid, int n, double sigma, double H);
    // Column 0 "Distance" (count values over 0 .. length), columns 1 and 2 two profiles of m + 1 values
    // (m the smallest power of two >= count, at least 4); the table is sized for them. Returns 0; a count
    // below 2 leaves the table alone.
    int FillProfileTable(double hScale, double H, double length, int count, QZ_MultiVarObj* table);

    double hScale;
    double lDim;
};

// A fractal series from random-phase cosines, rescaled to the given mean and variance.
class QZ_Rand_Fract_MR : public QZ_Rand_Fract {
public:
    QZ_Rand_Fract_MR(double H, double lDim, double mean, double variance);
    int Generate(double* out, int n) override; // O(n^2)

    double lDim; // kept, not used by the synthesis
};

// "fun=" chooses the member (substrings, case counts, in this order): "ract" with "_BM", "_MR" or
// neither; "ormal" or "aus"; "xpon"; "niform"; no "fun=" key is uniform. Keys and defaults:
// urst= 0.4, h_scale= 1, l_dim= 1, mean= 0.5, variance= 0.2 (fractal MR), short_cut= 0.001,
// long_cut= 1, mean= 0, riance= 1 (normal), amda= 1, min= 0, max= 1; values read as floats.
// A new object for the caller to delete, or null for any other name.
QZ_Rand* CreateRandFromSpec(const char* spec);
