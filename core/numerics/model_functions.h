#pragma once
// Closed-form model and distribution laws. No state; no function reports an error (degenerate input
// gives the floating-point result). Three calling forms:
//  - scalar: plain arguments;
//  - record: one array of doubles, slot 0 the independent variable, then the law's parameters
//    (integer parameters are stored as doubles and truncated);
//  - two records: the x record and a record of fixed parameters.
// The shut-in and window variants write the shifted time into slot 0 while they evaluate the base
// law and restore it before they return.

// Counts and densities.
double PoissonProbability(int k, double lambda);
double NormalDensity(double x, double mean, double variance);
double BinomialProbability(int k, int n, double p);
double WeibullDensity(double x, double scale, double shape);
// The p-quantile of the Poisson distribution of mean theta: the first k with F(k; theta) >= p.
int PoissonCountForProbability(double p, double theta);

// Laws of one scalar.
double ReciprocalSelfPower(double q);       // (1/q)^(1/q)
double RatioReciprocalPower(double q);      // ((q+1)/q)^(1/q)
double LogUniformPowerMean(double q);       // ((2^q - 1)/(q ln 2))^(1/q)
double LogUniformPowerMeanScaled(double q); // LogUniformPowerMean(q) exp(ln 2/(2^q - 1) - 1/q)
double ExpTwoAsinh(double x);               // (x + sqrt(x^2 + 1))^2

// Record-form laws.
double OmoriUtsuIntegralSum(double* rec);          // K, c, p, n, n unread values, n durations
double WeibullCdfLaw(double* rec);                 // x, shape k, scale lambda
double WeibullSurvivalTimesX(double* rec);         // x, shape k, scale lambda
double DiffusionLength(double* rec);               // t, D
double PointInjectionPressure(double* rec);        // t, r, Q, D
double PointInjectionPressureShutIn(double* rec);  // t, r, Q, D, ts
double RadialInjectionPressure(double* rec);       // t, r, q, c3, D, c5, c6
double RadialInjectionPressureShutIn(double* rec); // ... , ts
double RadialInjectionPressureWindow(double* rec); // ... , t1, t2
double SlabDiffusionPressure(double* rec);         // t, x, L, p0, tau, D, ts
double HalfSpaceDiffusionPressure(double* rec);    // t, x, p0, D, ts
double WellTideAmplitude(double* rec);             // P, S, rw, rc, k1, k2, k3, mu
double WellTidePhase(double* rec);                 // same record, degrees
double LogisticLaw(double* rec);                   // x, k
double SphericalCosineLaw(double* rec);            // A1, A2, C, D (degrees), E, F; single precision
double CO2SoundSpeed(double* rec);                 // p, T
double CH4SoundSpeed(double* rec);
double CO2Density(double* rec);
double CH4Density(double* rec);
double TruncatedPowerRatioCubed(double* rec); // x, b, a, c
double BesselJLaw(double* rec);               // x, n
double NestedPolynomialLaw(double* rec);      // a, b, c, d, x
double PowerLawWithOffset(double* rec);       // x, a, b, c: a + b x^c
double LogPeriodicPowerLaw(double* rec);      // x, a, b, c, d, e
double LogPeriodicExpLaw(double* rec);        // x, a, b, c, d, e
double LogPeriodicExpLawSlope(double* rec);   // d/dx of LogPeriodicExpLaw

// Scalar-argument diffusion and gas laws.
double SlabDiffusionSeries(double t, double x, double L, double p0, double tau, double D);
double HalfSpaceDiffusion(double t, double x, double p0, double D);
// sqrt(dp/drho) at the van der Waals density for pressure p and temperature T (Celsius);
// the density goes to *density.
double VanDerWaalsCO2(double pressure, double temperature, double* density);
double VanDerWaalsCH4(double pressure, double temperature, double* density);

// Entropies of count probabilities p[0 .. count-1]; the two-distribution laws read the reference
// distribution at p[count .. 2 count - 1]. q points at the parameter (ignored by ShannonEntropy).
double ShannonEntropy(const double* p, int count, const double* q);
double TsallisEntropy(const double* p, int count, const double* q);
double TsallisEntropyEscort(const double* p, int count, const double* q);
double RenyiEntropy(const double* p, int count, const double* q);
// At q = 1 the Kullback-Leibler divergence sum p ln(p/r), the limit of the law.
double TsallisRelativeEntropy(const double* p, int count, const double* q);
double RenyiDivergence(const double* p, int count, const double* q);
double TsallisRelativeEntropyEscort(const double* p, int count, const double* q);

// Well water-level responses (x record, parameter record); the last parameter selects the output:
// 0 amplitude, 1 phase in degrees, other the imaginary part.
double WellWaterLevelResponse1(double* x, const double* params);
double WellWaterLevelResponse2(double* x, const double* params);
double WellWaterLevelResponse3(double* x, const double* params);
double WellWaterLevelResponse4(double* x, const double* params);
double WellWaterLevelResponse5(double* x, const double* params);
double WellWaterLevelResponse6(double* x, const double* params);

// Parameter record of the source-spectrum laws.
struct SourceSpectrumParams {
    double Q0;    // quality factor at 1 Hz
    double eta;   // frequency exponent of Q
    double beta;  // shear velocity of the moment scaling
    double v;     // velocity of the path term
    double R;     // distance of the path term
    double G;     // overall factor
    double n;     // spectral sharpness
    double gamma; // high-frequency exponent factor
    double rho;   // density
    double kappa; // site attenuation
};

double SourceSpectrumModel(double* x, const SourceSpectrumParams* p);  // f, M, fc
double SourceSpectrumModelN(double* x, const SourceSpectrumParams* p); // f, M, fc, gamma
double SourceSpectrumModelQ(double* x, const SourceSpectrumParams* p); // f, M, fc, Q0, eta
