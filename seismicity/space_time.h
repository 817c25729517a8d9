#pragma once
// Space-time pair statistics of a catalogue: pair densities N(r, t) over distance and time lag, their
// excess over the time-independent distance distribution C(r, t) and its normalised form G(r, t),
// distance distributions of observed against time-randomised pairs, and mean mainshock-aftershock
// distances by delay (also split by the ETAS triggering probabilities).
//
// Time separations and distances are computed once into an n x n matrix (4 n^2 bytes) that every
// statistic reads.

#include "core/buffer.h"
#include "platform/dc.h"

#include <memory>
#include <string>

struct EtasParameters;
class QZ_MultiVarObj;
class QZ_Var1D;
class QZ_Var2D;

class QZ_Fract_4D {
public:
    static constexpr int kMaxBins = 50;

    // Binds the arrays (SetData) when n is not 0; rRange 25, tRange 50, 20 x 20 bins, no filters.
    QZ_Fract_4D(int n, const double* times, const double* magnitudes, const double* x, const double* y,
                const double* z);
    virtual ~QZ_Fract_4D();
    QZ_Fract_4D(const QZ_Fract_4D&) = delete;
    QZ_Fract_4D& operator=(const QZ_Fract_4D&) = delete;

    // Keeps the caller's arrays (not copied: they must outlive the use; times ascending; x required,
    // y and z optional) and builds the separation matrix: [i][j], i < j, the time lag; [j][i] the
    // distance in 1, 2 or 3 dimensions. Without memory (or without x) the object keeps no matrix.
    void SetData(int n, const double* times, const double* magnitudes, const double* x, const double* y,
                 const double* z);
    // N, C, G and the profiles over nR x nT bins (each limited to 1 .. 50). 1, or 0 without a matrix.
    int Compute();
    // PSDATA01 file of the profiles and N by time-lag bin; false when the file cannot be written.
    bool WritePlotData(const std::string& path) const;
    // The matrix as an n x n native grid: time lags above the diagonal, distances below, each scaled
    // to 0 .. 5000 of its range. "Can not allocate enough memory!!" and 0 when the grid cannot be had;
    // else the grid's Save result.
    int SaveDistanceGrid(const std::string& path) const;
    // Section of N (which 0), C (1) or G (other) with its colour bar, axes and profiles.
    void Draw(platform::DC& dc, int x, int y, int width, int height, int paletteScale, int which);
    // Observed against time-randomised pair distances within timeDelay. Returns 1.
    int DistanceDistribution(QZ_MultiVarObj* table, float timeDelay, const char* binText, int repeats);
    // Mean distance of the pairs within each delay; -999999, a column's no-data value, for a delay
    // without pairs. Returns 1.
    int MeanDistanceVsDelay(QZ_MultiVarObj* table, const char* delayText, const char* binText);
    // The same of all pairs, of the pairs weighted by the triggering probability and by its complement.
    int MeanDistanceVsDelayEtas(QZ_MultiVarObj* table, const char* delayText, const char* binText,
                                const EtasParameters* params);

    bool HasMatrix() const { return separations_ != nullptr; }
    // Time lag (i < j) or distance (i > j) from the matrix.
    float Separation(int i, int j) const { return separations_[i][j]; }

    std::string timeUnit;
    std::string distanceUnit;
    int n = 0;
    const double* times = nullptr;
    const double* magnitudes = nullptr;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    double timeMin = 0, timeMax = 0;
    int dim = 0;
    int mainCount = 0, partnerCount = 0;
    float rRange = 25.0f;
    float tRange = 50.0f;
    int nR = 20, nT = 20;
    int mainMode = 0, partnerMode = 0;
    float mainMagnitude = 0, partnerMagnitude = 0;
    Array2DBuffer<double> N; // [time-lag bin][distance bin]
    Array2DBuffer<double> C;
    Array2DBuffer<double> G;
    double nrMean[kMaxBins] = {};
    double ntSum[kMaxBins] = {};
    double rMean[kMaxBins] = {};
    std::unique_ptr<QZ_Var2D> varN, varC, varG;
    std::unique_ptr<QZ_Var1D> varNrMean, varNtSum, varRMean;

private:
    bool PassesMain(int i) const;
    bool PassesPartner(int i) const;
    float Distance(int i, int j) const { return i > j ? separations_[i][j] : separations_[j][i]; }
    float Lag(int i, int j) const { return i < j ? separations_[i][j] : separations_[j][i]; }
    std::string MainTitle() const;

    Array2DBuffer<float> separations_;
};
