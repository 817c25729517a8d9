#pragma once
// The library's random source: uniform, Poisson and von Mises deviates from the shared 15-bit
// generator (core/crand.h, deviates 0 .. 32767), and the QZ_Rand family of distribution objects.
// The generator is process-wide; the family is meant for one thread.

#include <string>

class QZ_MultiVarObj;

// Seeds the shared generator with the current time in seconds.
void SeedRandom();
// a + r (b - a) / 32768 with r the next deviate: in [a, b).
double RandUniform(double a, double b);
// r / 32768.
double RandUnit();
void FillRandUniform(double a, double b, float* out, int n);
void FillRandUniformD(double a, double b, double* out, int n);
int RandPoisson(double lambda);
double RandVonMises(double mu, double kappa);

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
