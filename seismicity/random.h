#pragma once
// The QZ_Rand family of distribution objects, drawing from the shared 15-bit generator and its
// uniform, Poisson and von Mises deviates (core/crand.h). The generator is process-wide; the family
// is meant for one thread.

#include "core/crand.h"

#include <string>

class QZ_MultiVarObj;

// Caller-owned result arrays of QZ_Rand::CheckHistogram, each of bins entries.
struct RandCheckArrays {
    double* centres = nullptr;
    double* histogram = nullptr;
    double* density = nullptr;
    double* cumulativeHistogram = nullptr;
    double* cumulativeDensity = nullptr;
};

class QZ_Rand {
public:
    QZ_Rand(); // empty description, then SeedRandom
    virtual ~QZ_Rand();

    virtual double Pdf(double x);
    virtual double Cdf(double x);
    virtual double Entropy();
    virtual double RangeLow();
    virtual double RangeHigh();
    virtual double Correlation(double r, double a);
    virtual double Spectrum(double k, double h, double a);
    // Fills out[0 .. n-1] with deviates; 1 on success, 0 for the base class (nothing written).
    virtual int Generate(double* out, int n);
    // Histogram of n deviates over bins centres from lo to hi against the density.
    virtual void CheckHistogram(RandCheckArrays* arrays, double lo, double hi, int bins, int n);
    // Fills a data table with test series: column 0 "t" = (i + 1) / n, columns 1 .. series "X1", "X2" ...
    // of n deviates each with the display range RangeLow .. RangeHigh, and room for extra columns after
    // them; title line 0 is the description, line j "Generated: j, mean=..., <variance>" (as far as the
    // title lines reach). Returns series + 1, 0 without a table or when it cannot be sized.
    int FillTestTable(QZ_MultiVarObj* table, int n, int series, int extra);

    std::string description;
    double mean = 0;
    double variance = 0;
};

class QZ_Rand_Uni : public QZ_Rand {
public:
    QZ_Rand_Uni(double min, double max);
    ~QZ_Rand_Uni() override;
    double Pdf(double x) override;
    double Cdf(double x) override;
    double Entropy() override;
    double RangeLow() override;
    double RangeHigh() override;
    double Correlation(double r, double a) override;
    double Spectrum(double k, double h, double a) override;
    int Generate(double* out, int n) override;

    double min;
    double max;
};

class QZ_Rand_Norm : public QZ_Rand {
public:
    QZ_Rand_Norm(double mean, double variance);
    double Pdf(double x) override;
    double Cdf(double x) override;
    double Entropy() override;
    double RangeLow() override;
    double RangeHigh() override;
    double Correlation(double r, double a) override;
    double Spectrum(double k, double h, double a) override;
    int Generate(double* out, int n) override; // Box-Muller pairs
};

class QZ_Rand_Expon : public QZ_Rand {
public:
    explicit QZ_Rand_Expon(double lambda);
    double Pdf(double x) override;
    double Cdf(double x) override;
    double Entropy() override;
    double RangeLow() override;
    double RangeHigh() override;
    double Correlation(double r, double a) override;
    double Spectrum(double k, double h, double a) override;
    int Generate(double* out, int n) override;

    double lambda;
};

class QZ_Rand_vonMises : public QZ_Rand {
public:
    QZ_Rand_vonMises(double mu, double kappa);
    int Generate(double* out, int n) override;

    double mu;    // mean direction, radians
    double kappa; // concentration
};
