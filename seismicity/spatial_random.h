#pragma once
// Random fields whose values follow one distribution (the amplitude distribution) and whose spatial
// correlation follows the correlation function of another (the scale distribution): white deviates
// convolved with the normalised correlation kernel through FFTs.

#include <memory>
#include <string>

class QZ_MultiVarObj;
class QZ_Rand;

class QZ_Rand_SpatialCorrelated {
public:
    // Both distributions from CreateRandFromSpec texts.
    QZ_Rand_SpatialCorrelated(const std::string& ampSpec, const std::string& sclSpec, float shortCut,
                              float scl);
    // One key=value text: min= (-1), max= (1), short_cut= (0), SCL= (0.01), hurst= (0.8); a uniform
    // amplitude; the scale distribution fractal ("ract"), normal ("orm", "aus"), exponential ("xpo") or
    // uniform, by the first of these substrings of the text.
    explicit QZ_Rand_SpatialCorrelated(const std::string& text);
    // The same choice from a function name.
    QZ_Rand_SpatialCorrelated(const std::string& name, float min, float max, float shortCut, float scl,
                              float hurst);
    virtual ~QZ_Rand_SpatialCorrelated();
    QZ_Rand_SpatialCorrelated(const QZ_Rand_SpatialCorrelated&) = delete;
    QZ_Rand_SpatialCorrelated& operator=(const QZ_Rand_SpatialCorrelated&) = delete;

    // out[i][j], i < nx, j < ny: deviates on the padded N1 x N2 grid (powers of two from 4) convolved
    // (periodically) with the kernel Correlation(sqrt(i^2 + j^2) 4 length / nx, scl) of the lags i, j >= 0,
    // its origin 1, summing to 1. 1, or 0 (nothing written) without distributions or memory.
    int Generate2D(double length, double** out, int nx, int ny);
    // out[i], i < n: half the periodic convolution over N >= n (a power of two from 4) of deviates with
    // the kernel Correlation(i 2 length / n, scl) divided by its sum. 1, or 0 as above.
    int Generate1D(double length, double* out, int n);

    // Column 0 "r" (cm), columns 1 and 2 two series "f" of n values; the table is sized 3 x n.
    void FillSeriesTable(QZ_MultiVarObj* table, float length, int n);
    // Columns 1 and 2: power spectra |X|^2 of two series of c values (c the smallest power of two >= n,
    // at least 2) at the frequencies (i + 1) / length of column 0, i < c / 2; logarithmic axes.
    QZ_MultiVarObj* FillSpectrumTable(QZ_MultiVarObj* table, float length, int n);
    // Normalised auto-correlations of two halves of one series and their cross-correlation, lag 0 in
    // the middle row, over c rows.
    void FillCorrelationTable(QZ_MultiVarObj* table, float length, int n);
    // Leaves the values as they are: no scaling rule is defined for them.
    void ScaleValues(double* values, int n, const short* mask);

    QZ_Rand* GetScaleDist() const { return scaleDist.get(); }
    QZ_Rand* GetAmpDist() const { return ampDist.get(); }

    double shortCut = 0.0;
    double scl = 0.0;
    std::string description;

private:
    void ChooseScale(const std::string& name, float min, float max, float hurst);

    // Declared in this order so that the amplitude distribution goes first.
    std::unique_ptr<QZ_Rand> scaleDist;
    std::unique_ptr<QZ_Rand> ampDist;
};
