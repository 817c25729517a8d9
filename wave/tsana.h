#pragma once
// Time-series analysis for onset picking and AR spectra: 1-based numeric arrays, AR models fitted by
// Householder least squares with AIC order selection, the locally stationary AR change-point search,
// the AIC onset pickers, and the sort and random helpers that go with them.
//
// Series are 1-based: a QZ_Ary_ made for n holds elements 0..n and the data sit in 1..n.
// Element access checks its index when NDEBUG is not defined (debug and sanitizer builds) and aborts
// with a message on a bad index; release builds do not check.

#include <memory>

namespace tsana_detail {
[[noreturn]] void IndexFault(const char* what, long index, long limit);
}

// A vector of doubles indexed 0..n. The elements are not initialised.
class QZ_Ary_ {
public:
    // Holds n + 1 doubles; a negative n or a failed allocation leaves an empty array (Count() 0).
    explicit QZ_Ary_(int n);
    virtual ~QZ_Ary_() = default;
    QZ_Ary_(const QZ_Ary_&) = delete;
    QZ_Ary_& operator=(const QZ_Ary_&) = delete;

    double GetAt(int i) const {
        Check(i);
        return data_[i];
    }
    void SetAt(int i, double value) {
        Check(i);
        data_[i] = value;
    }
    // Address of element i, to hand a sub-range to code that takes plain double arrays.
    double* ItemPtr(int i) {
        Check(i);
        return data_.get() + i;
    }
    const double* ItemPtr(int i) const {
        Check(i);
        return data_.get() + i;
    }
    // Number of elements held (n + 1 for an array made for n).
    int Count() const { return count_; }

private:
    void Check([[maybe_unused]] int i) const {
#ifndef NDEBUG
        if (i < 0 || i >= count_)
            tsana_detail::IndexFault("QZ_Ary_", i, count_);
#endif
    }

    int count_ = 0;
    std::unique_ptr<double[]> data_;
};

// A matrix of doubles stored by columns. Made for (rows, columns) it has elements (i, j) for
// i = 0..rows+1 and j = 0..columns; each column is a contiguous QZ_Ary_. Not initialised.
class QZ_Ary2D_ {
public:
    QZ_Ary2D_(int rows, int columns);
    virtual ~QZ_Ary2D_() = default;
    QZ_Ary2D_(const QZ_Ary2D_&) = delete;
    QZ_Ary2D_& operator=(const QZ_Ary2D_&) = delete;

    double GetAt(int i, int j) const { return Column(j).GetAt(i); }
    void SetAt(int i, int j, double value) { Column(j).SetAt(i, value); }
    QZ_Ary_& Column(int j) {
        CheckColumn(j);
        return *columns_[j];
    }
    const QZ_Ary_& Column(int j) const {
        CheckColumn(j);
        return *columns_[j];
    }
    // rows + 1 and columns + 1 of the construction; 0 when the allocation failed.
    int RowCount() const { return rowCount_; }
    int ColumnCount() const { return columnCount_; }

private:
    void CheckColumn([[maybe_unused]] int j) const {
#ifndef NDEBUG
        if (j < 0 || j >= columnCount_)
            tsana_detail::IndexFault("QZ_Ary2D_ column", j, columnCount_);
#endif
    }

    int rowCount_ = 0;
    int columnCount_ = 0;
    std::unique_ptr<std::unique_ptr<QZ_Ary_>[]> columns_;
};

// The least-squares engine and the utilities of the time-series analysis.
// Orders run 0..K with K at most TSANA_MAX_ORDER; the regression matrix is a QZ_Ary2D_ made for
// (maxRows, K + 1) or larger (the AR code uses 200 by 51).
constexpr int TSANA_MAX_ORDER = 50;

class QZ_TSana {
public:
    QZ_TSana() = default;
    virtual ~QZ_TSana() = default;

    // Fills rowCount regression rows for the targets data(start+K+1) .. data(start+K+rowCount):
    // rows 1.. (append 0) or K+2.. (append 1) of X. The base class fills nothing.
    virtual void BuildRegressionRows(const QZ_Ary_& data, int start, int rowCount, int order, int maxRows,
                                     int append, QZ_Ary2D_& X);

    // Householder reduction of rows 1..rows, columns 1..columns of X to an upper-triangular factor.
    void HouseholderReduce(QZ_Ary2D_& X, QZ_Ary_& work, int maxRows, int rows, int columns);
    // Folds rows columns+1..rows into the triangular factor held in rows 1..columns.
    void HouseholderAppend(QZ_Ary2D_& X, QZ_Ary_& work, int maxRows, int rows, int columns);
    // Reduces the rows for the targets data(start+K+1) .. data(start+K+count) in blocks of maxRows.
    // Returns 1, or 0 (X untouched) when count < 1, K is out of 0..50, maxRows <= K + 1 or X or work
    // cannot hold the block.
    int ReduceData(const QZ_Ary_& data, QZ_Ary_& work, int count, int start, int order, int maxRows,
                   QZ_Ary2D_& X);
    // SD(m) and AIC(m), m = 0..K, of a factor of n rows.
    void VariancesAndAic(const QZ_Ary2D_& X, int n, int order, int maxRows, QZ_Ary_& SD, QZ_Ary_& AIC);
    // Variances, AIC and the coefficients of every order 1..K (column m of coefficients holds order m
    // in rows 1..m); bestOrder is the minimum-AIC order, the lower one on ties. spare is not used.
    void Regress(const QZ_Ary2D_& X, int order, int n, int maxRows, int spare, QZ_Ary2D_& coefficients,
                 QZ_Ary_& SD, QZ_Ary_& AIC, int& bestOrder);
    // Coefficients 1..m of the order-m model from the factor. A zero pivot gives a zero coefficient.
    void BackSubstitute(const QZ_Ary2D_& X, int m, int order, int maxRows, QZ_Ary_& column);

    // The AIC of the best model on a segment growing forward: out(k), k = 1, 2, ... while
    // 1 + step (k-1) <= count, scores the targets data(start+K+1) .. data(end + block step (k-1)).
    // Returns the number of scores m, 0 when the arguments do not fit the series or X.
    int ForwardAicSequence(QZ_Ary2D_& X, const QZ_Ary_& data, int start, int end, int count, int block,
                           int order, int maxRows, QZ_Ary_& out, int step);
    // The same growing backward from the targets data(start-block+1) .. data(end-block), stored from the
    // last position down: out(k) scores the targets data(start-block+1 - block step (m-k)) ..
    // data(end-block). Returns m, or 0 as above.
    int BackwardAicSequence(QZ_Ary2D_& X, const QZ_Ary_& data, int start, int end, int count, int block,
                            int order, int maxRows, QZ_Ary_& out, int step);

    // re + i im = sum over k < count of w(k) e^(i k b), at points frequencies b from 0 to pi.
    // points must be at least 2 (nothing is written otherwise).
    void FourierSums(const QZ_Ary_& w, int count, int points, QZ_Ary_& re, QZ_Ary_& im);

    // Subtracts the mean of z(1..m) from z(1..n). m < 1 leaves z as it is.
    static void RemoveMean(QZ_Ary_& z, int n, int m);
    // Running median of 2h+1 values, reflected at both ends, in place. Needs 0 <= h <= 50 and n > h;
    // returns 1, or 0 with z untouched.
    static int RunningMedian(QZ_Ary_& z, int n, int h);
    // Minimum-AIC AR model of z(1..m) by the Levinson-Durbin recursion, orders 1..min(10, 2 sqrt(m));
    // coefficients needs 11 elements. order 0 (variance 0) when the series has no power to fit or the
    // arrays are too short.
    static void FitYuleAic(const QZ_Ary_& z, int m, QZ_Ary_& coefficients, int& order, double& variance);

    // Sorts a[0..n-1] ascending in place, moving idx[0..n-1] along.
    static void SortWithIndex(float* a, int n, int* idx);
    // Uniform deviate in [0, 1) from the process-wide generator; a negative seed (or the first call)
    // restarts it and sets the seed to 1.
    static float UniformRandom(int& seed);
    // Gaussian deviate of zero mean and unit variance; deviates come in pairs. A negative seed restarts
    // the sequence, dropping any cached deviate.
    static float GaussianRandom(int& seed);
};

// AR models on top of the engine, and the AIC onset pickers.
// Picker flags: 0 a pick was accepted, 1 none was (pick 0, S/N 0).
class QZ_TSanaAR : public QZ_TSana {
public:
    QZ_TSanaAR();
    ~QZ_TSanaAR() override = default;
    QZ_TSanaAR(const QZ_TSanaAR&) = delete;
    QZ_TSanaAR& operator=(const QZ_TSanaAR&) = delete;

    // AR rows: X(row, K+1) = z(t0+K+i), X(row, j) = z(t0+K+i-j).
    void BuildRegressionRows(const QZ_Ary_& data, int start, int rowCount, int order, int maxRows, int append,
                             QZ_Ary2D_& X) override;

    // Minimum-AIC AR model of data(1..n) (demeaned by the caller), orders 0..maxOrder; coefficients
    // 1..order are set (element 0 is set to 0) and variance is the residual variance.
    // maxOrder is lowered to (n - 1) / 2 for a short series so that the rows outnumber the unknowns.
    // Returns 1, or 0 (order 0, variance 0) when n < 1, maxOrder is out of 0..50 or an array is too short.
    int FitArAic(const QZ_Ary_& data, int n, QZ_Ary_& coefficients, int& order, double& variance,
                 int maxOrder);

    // Change-point search between locally stationary AR models: candidate i (i = 0 .. (e-b)/step - 1)
    // splits the series after data(b + step i); out[i] gets the sum of the best AIC of the forward model
    // of the targets data(a+K+1) .. data(b + step i) and of the model of the targets after the split
    // up to data(f-1). Returns the index of the smallest score (the first of equal ones), or -1 when the
    // arguments do not fit: each side needs K + 1 rows, K in 0..50, 1 <= a, b < e <= f <= n, step >= 1.
    int PickChangePoint(const QZ_Ary_& data, int n, int order, int a, int b, int e, int f, double* out,
                        int step);

    // Power spectrum of an AR(m) model (optionally with MA(q) terms; ma may be null when q is 0) at
    // nf + 1 frequencies from 0 to Nyquist into out[0..nf], optionally log10 and less its maximum.
    // Returns 1, or 0 when nf < 1 or m, q are negative.
    int ArPowerSpectrum(const QZ_Ary_& ar, int m, const QZ_Ary_* ma, int q, double sigma2, double* out,
                        int nf, bool subtractMax, bool logScale);

    // One-model AIC picker on z(1..n) with margin L (n > 2L, L >= 1). work needs n + 1 elements; curve
    // (may be null) gets up to n - L values: the scan stops once the AIC rises 20 above its best.
    // Returns the flag.
    int PickAic(const QZ_Ary_& z, int n, int L, int& pick, double& snr, QZ_Ary_& work, double* curve);
    // Candidate 1 from one forward model, candidate 2 from a forward and a backward model; both flags as
    // above. The work vectors need n + 1 elements, curve up to n - L - 1 values (no stopping rule).
    void PickTwoSided(const QZ_Ary_& z, int n, int L, int& pick1, double& snr1, int& flag1, int& pick2,
                      double& snr2, int& flag2, QZ_Ary_& work1, QZ_Ary_& work2, double* curve);
    // The two-model candidate alone. Returns the flag.
    int PickTwoModels(const QZ_Ary_& z, int n, int L, int& pick, double& snr, QZ_Ary_& work1, QZ_Ary_& work2,
                      double* curve);
    // S/N at sample p from the prediction residuals of a model of the first L samples; z is demeaned in
    // place. Needs 31 <= p and p + 20 <= n; otherwise snr is 0 and z is left as it is.
    void SnrFromPrediction(QZ_Ary_& z, int n, int L, int p, double& snr, QZ_Ary_& work);

    QZ_Ary_& ForwardCoefficients() { return *forward_; }
    QZ_Ary_& BackwardCoefficients() { return *backward_; }

private:
    std::unique_ptr<QZ_Ary_> forward_;
    std::unique_ptr<QZ_Ary_> backward_;
};

// One Levinson-Durbin step: order k - 1 coefficients c(1..k-1) and prediction variance v become order k.
void LevinsonStep(QZ_Ary_& c, int k, double& v, const QZ_Ary_& r);
// out(i) = 0 for i <= k, else the squared prediction residual of z(i) by c(1..k), for i = 1..n.
void SquaredResiduals(const QZ_Ary_& z, int n, const QZ_Ary_& c, int k, QZ_Ary_& out);
// Mean squared residual of x[k..end-1] predicted by c[0..k-1] (plain 0-based arrays).
void ResidualVariance(const double* x, int end, const double* c, int k, double& variance);
// Ratio of the residual energy of the w samples after p to that of the w samples before it; 0 when the
// windows do not fit, 9999 when the energy before is (nearly) zero.
double SnrAroundPick(const QZ_Ary_& e2, int n, int p, int w);
// to(1..m) = from(1..m).
void CopyCoefficients(const QZ_Ary_& from, QZ_Ary_& to, int m);
// Median of v(1..count) (count odd); sorts v into descending order.
double MedianOf(QZ_Ary_& v, int count);
