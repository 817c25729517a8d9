#pragma once
// The frequency-magnitude (Gutenberg-Richter) distribution of a list of magnitudes: a histogram of
// 100 magnitude bins, the cumulative counts N(>=m), b-values by maximum likelihood and by least
// squares, fits of two non-extensive magnitude models, a plot-data file and a two-panel drawing.
//
// FitNonextensive works on module-level copies of the bins: one fit at a time in the process.

#include "core/numerics/statistics.h"
#include "platform/dc.h"

#include <string>
#include <vector>

// Residual callbacks of the non-extensive fits, on the bins FitNonextensive copied: the cumulative
// fraction log10(N(>m)/N) less the model (NonextensiveModelR3 and NonextensiveModel).
void NonextensiveResidualR3(int m, int nParams, float params[], float residuals[]);
void NonextensiveResidual(int m, int nParams, float params[], float residuals[]);

class QZ_MFdist {
public:
    static constexpr int kBins = 100;
    // logCumulative and logCount of an empty bin.
    static constexpr float kEmptyBin = -2.0f;

    QZ_MFdist();
    virtual ~QZ_MFdist();

    // Stores the three settings, then computes as below.
    int Compute(const float* magnitudes, int count, float mMin, float mMax, float dM);
    // The histogram (magnitudes outside bins 0 .. 99 are counted in no bin), the maximum-likelihood
    // b-value over the magnitudes at or above mc (bML = n / ln 10 / sum(M - mc + dM/2), its standard
    // error 1/sqrt(n), aML = log10 n + mc bML) and the least-squares line through the cumulative bins
    // from mc up to mFitMax. 1 after the line fit, 0 when fewer than 4 bins fall into its range (the
    // histogram and the maximum-likelihood values are computed in both cases).
    int Compute(const float* magnitudes, int count);
    // Least-squares line of logCumulative against binMagnitude over the bins above m1 (strictly) up
    // to the first bin above m2; the slope keeps its sign. 0 when that holds fewer than 4 bins.
    int FitRange(float m1, float m2, LineFitResult* result);
    // Fits log10(N(>m)/N) of the bins from bin 0 up to the first one below -1 or above m2 with the
    // non-extensive model (0: energy ~ r^3, 1: energy ~ r); alpha and q are the start values and
    // receive the solution, and stay as they were when the solver finds none. Always 1.
    int FitNonextensive(float* alpha, float* q, float m1, float m2, int model);
    // PSDATA01 file of the bins down to logCumulative -1; false when it cannot be written.
    bool WritePlotData(const std::string& path) const;
    // Upper panel N(>m) with the two b-value lines, lower panel N(>m)/N with the two non-extensive
    // curves; (x, y) is the upper panel's top-left corner, y growing upward.
    void Draw(platform::DC& dc, int x, int y, int width, int height);

    std::string name;
    int count = 0;
    int decades = 0; // vertical extent of the plots; 0: from the data
    int markerType = 0;
    float mMin = -3.0f;
    float mMax = 7.0f;
    float dM = 0.125f;
    std::vector<float> binMagnitude;
    std::vector<float> logCumulative;
    std::vector<float> logCount;
    float mc = 1.0f;
    float mFitMax = 6.0f;
    int fitCount = 0;
    LineFitResult lsFit;
    double aML = 0.0;
    double bML = 0.0;
    double relativeError = 0.0;

private:
    // The first bin of the fits, kept inside the table.
    int FirstFitBin() const;
};
