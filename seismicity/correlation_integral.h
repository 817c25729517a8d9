#pragma once
// Generalised correlation integrals C_q(r) of point sets (event times, epicentres, hypocentres) over a
// logarithmic grid of distances and a range of orders q, the fractal dimensions as slopes of
// log10 C_q against log10 r, their drawing and their text files.
//
// The pair sums visit every pair once for every r value in single precision; centres are split over
// the cores (each thread sums its own table, the tables are added in thread order).

#include "core/numerics/statistics.h"
#include "platform/dc.h"

#include <cstdio>
#include <string>
#include <vector>

class QZ_Fract {
public:
    // log10 C of an empty sum.
    static constexpr double kNoValue = -20.0;

    QZ_Fract();
    virtual ~QZ_Fract();
    QZ_Fract(const QZ_Fract&) = delete;
    QZ_Fract& operator=(const QZ_Fract&) = delete;

    // Prepares the r grid and a zeroed table; the point classes then sum their pairs. Returns 1.
    virtual int Compute();
    // Stores the grid and the orders (qMin at least 2); the point classes compute at once. Returns 1.
    virtual int SetRange(float rMin, float rMax, int nR, int qMin, int qMax);
    // Text table "Log(r), ..." of log10 r and log10 C_q; false when the file cannot be written.
    virtual bool WriteTable(const std::string& path) const;
    // PSDATA01 file of the same rows; false when the file cannot be written.
    virtual bool WritePlotData(const std::string& path) const;
    // Log-log frame, the orders as coloured dots, the last order as a line and the fits of the
    // three fit ranges with their texts; (x, y) is the top-left corner, y growing upward.
    virtual void Draw(platform::DC& dc, int x, int y, int width, int height);
    // Straight line of log10 C_q against log10 r over the valid r above rLow up to the first above
    // rHigh (the slope is the dimension). 0, with out cleared, for an order outside qMin .. qMax or
    // fewer than 4 points.
    virtual int FitDimension(float rLow, float rHigh, int q, LineFitResult* out) const;

    // first: the first index whose log10 C_qMin is above -19 (nR when none); last: the index before
    // the next one below -19 (nR - 1 when none follows).
    void UpdateValidRange();

    // log10 C_q(r_i); rows outside qMin .. qMax are unused.
    double Value(int q, int i) const { return table[q][i]; }

    std::string title;
    std::string rUnit = "r_unit";
    std::string yTitle;
    std::string xTitle;
    int nPoints = 0;
    int first = 0;
    int last = 0;
    int nR = 50;
    int qMin = 2;
    int qMax = 16;
    float rMin = 0.001f;
    float rMax = 1000.0f;
    int yLow = -4;
    int yHigh = 2;
    std::vector<std::vector<double>> table; // qMax + 2 rows of nR
    float fitRanges[3][2] = {{0.1f, 100.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    int fitMode = 1; // 1: fits against log10 r; other: against r
    std::vector<int> counts;
    std::vector<double> logR, r, r2;
    int allOrders = 0;

protected:
    // Step 1 of every computation: the r grid and a zeroed table.
    void PrepareGrid();
    // The pair sums of nPoints points whose squared distance (single precision) d2(i, j) gives,
    // then the table of log10 C and the valid range.
    template <class SquaredDistance> void SumPairs(SquaredDistance d2);

private:
    // The table and the r grid have the shape of the settings (a computation made them).
    bool HasTable() const;
    // One line per r value: log10 r and log10 C_q for q = qMin .. qMax.
    void WriteRows(std::FILE* f) const;
    // The first and end index of a fit range within the valid r values.
    void FitIndices(float rLow, float rHigh, int& i, int& j) const;
};

class QZ_MultiVarObj;
class QZ_Range;
class QZ_SelfExcite;

// Moments and gamma law C tau^(k-1) exp(-tau / theta) of the normalised inter-event times
// tau = x n / (t_(n-1) - t_0) under their binned density.
struct InterEventStats {
    double count = 0; // intervals that fell into a bin
    double mean = 0;
    double variance = 0;
    double amplitude = 0; // C
    double shape = 0;     // k = mean / theta
    double scale = 0;     // theta = variance / mean
};

class QZ_Fract_1D : public QZ_Fract {
public:
    // ---- Inter-event time analyses (times ascending; bins are range texts of edges, bin j (e_j, e_j+1])
    // ---- out[0] bin centres, out[1] the centres normalised, out[2] the density of successive intervals.
    // Returns 1.
    int InterEventHistogram(const double* times, const double* magnitudes, int n, const QZ_Range* bins,
                            double** out, InterEventStats* stats);
    // Allan factor of the counts of the object's first n points (at most the points held) in windows
    // of the range text, and its fit 1 + (T / t0)^H. Returns 1.
    int AllanFactor(const double* times, const double* magnitudes, int n, QZ_MultiVarObj* table,
                    const char* windowText);
    // Inter-event density with its gamma laws and 100 ETAS simulations of the model. Returns 1.
    int InterEventDensity(const double* times, const double* magnitudes, int n, QZ_MultiVarObj* table,
                          const char* binText, QZ_SelfExcite* model);
    // Forcing rate of the catalogue by ETAS fits over moving-window backgrounds; the criteria go to the
    // linked table. The model must hold the n events (SetCatalog): 0, nothing changed, when n exceeds
    // its count; else 1.
    int ForcingRate(const double* times, const double* magnitudes, int n, QZ_MultiVarObj* table,
                    const char* binText, const char* windowText, QZ_SelfExcite* model);

    int Compute() override;
    int SetRange(float rMin, float rMax, int nR, int qMin, int qMax) override;
    // Slot 7: the sums of the stored values.
    virtual int ComputeCorrelation();
    int SetData(const double* values, int n);

    std::vector<double> values;
};

class QZ_Fract_2D : public QZ_Fract {
public:
    int Compute() override;
    int SetRange(float rMin, float rMax, int nR, int qMin, int qMax) override;
    int SetData(const double* x, const double* y, int n);

    std::vector<double> points; // x, y of each point
};

class QZ_Fract_3D : public QZ_Fract {
public:
    int Compute() override;
    int SetRange(float rMin, float rMax, int nR, int qMin, int qMax) override;
    int SetData(const double* x, const double* y, const double* z, int n);

    std::vector<double> points; // x, y, z of each point
    int horizontalOnly = 0;     // non-zero: only x and y enter the distances
};
