/*
 * Fits autoregressive models by least squares and uses their AIC to find where a series changes
 * character, and turns fitted coefficients into a power spectrum. BuildRegressionRows lays out
 * lagged samples as rows, the Householder steps shrink them to a small triangular factor, and
 * Regress reads variances, AIC and coefficients for each order from that factor. More rows can be
 * folded into the factor at any time, which lets the AIC sequences extend a window without
 * refitting it. PickChangePoint adds a forward and a backward sequence and takes the minimum.
 * Series and matrices are used from index 1.
 */
#include "wave/tsana.h"

#include "core/math_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace tsana_detail {
void IndexFault(const char* what, long index, long limit) {
    std::fprintf(stderr, "%s: index %ld outside 0..%ld\n", what, index, limit - 1);
    std::abort();
}
} // namespace tsana_detail

// ---- Arrays ----

QZ_Ary_::QZ_Ary_(int n) {
    // n is the highest index, not the size: 200 gives elements 0 .. 200. The elements start with
    // indeterminate values and must be written before they are read.
    if (n < 0 || n == INT_MAX)
        return;
    data_.reset(new (std::nothrow) double[static_cast<std::size_t>(n) + 1]);
    if (data_)
        count_ = n + 1;
}

QZ_Ary2D_::QZ_Ary2D_(int rows, int columns) {
    // Each column is allocated one element longer than rowCount_, so rows + 2 has to fit an int;
    // that sets the limit on rows.
    if (rows < 0 || columns < 0 || rows >= INT_MAX - 1 || columns == INT_MAX)
        return;
    const int count = columns + 1;
    columns_.reset(new (std::nothrow) std::unique_ptr<QZ_Ary_>[static_cast<std::size_t>(count)]);
    if (!columns_)
        return;
    for (int j = 0; j < count; ++j) {
        columns_[j].reset(new (std::nothrow) QZ_Ary_(rows + 1));
        if (!columns_[j] || columns_[j]->Count() != rows + 2) {
            // The matrix stays empty.
            columns_.reset();
            return;
        }
    }
    rowCount_ = rows + 1;
    columnCount_ = count;
}

// ---- Least-squares engine ----

void QZ_TSana::BuildRegressionRows(const QZ_Ary_&, int, int, int, int, int, QZ_Ary2D_&) {}

// Reduces rows 1 .. N of columns 1 .. M to upper triangular form, one reflection per column, with
// d as the reflection vector. For a column (3, 4), s = 25, g = -5, d = (8, 4) and h = 40; a
// neighbour (1, 2) gets t = 0.4 and becomes (-2.2, 0.4), its length unchanged.
void QZ_TSana::HouseholderReduce(QZ_Ary2D_& X, QZ_Ary_& d, int, int N, int M) {
    for (int i = 1; i <= M; ++i) {
        QZ_Ary_& ci = X.Column(i);
        double s = 0.0;
        for (int j = i; j <= N; ++j) {
            const double v = ci.GetAt(j);
            d.SetAt(j, v);
            s += v * v;
        }
        double g = 0.0;
        if (s > 1e-60) {
            const double xii = ci.GetAt(i);
            g = std::sqrt(s);
            // g takes the sign opposite to xii so that xii - g adds magnitudes and loses no digits
            // to cancellation.
            if (xii >= 0.0)
                g = -g;
            d.SetAt(i, xii - g);
            const double h = s - xii * g;
            // The zeros matter later: ReduceData passes this factor in again with new rows beneath
            // it, and the sums then run over everything below the diagonal.
            for (int j = i + 1; j <= N; ++j)
                ci.SetAt(j, 0.0);
            for (int jj = i + 1; jj <= M; ++jj) {
                QZ_Ary_& cj = X.Column(jj);
                double t = 0.0;
                for (int k = i; k <= N; ++k)
                    t += d.GetAt(k) * cj.GetAt(k);
                t /= h;
                for (int k = i; k <= N; ++k)
                    cj.SetAt(k, cj.GetAt(k) - d.GetAt(k) * t);
            }
        }
        ci.SetAt(i, g);
    }
}

// Folds rows M + 1 .. N into a factor already triangular in rows 1 .. M. Column i has nothing
// between its diagonal and the new rows, so the reflection touches just row i and the new rows.
// Those rows are not cleared afterwards; the next block overwrites them.
void QZ_TSana::HouseholderAppend(QZ_Ary2D_& X, QZ_Ary_& d, int, int N, int M) {
    for (int i = 1; i <= M; ++i) {
        QZ_Ary_& ci = X.Column(i);
        const double a = ci.GetAt(i);
        double s = a * a;
        for (int j = M + 1; j <= N; ++j) {
            const double v = ci.GetAt(j);
            d.SetAt(j, v);
            s += v * v;
        }
        double g = 0.0;
        if (s > 1e-30) {
            g = std::sqrt(s);
            if (a >= 0.0)
                g = -g;
            const double u = a - g;
            const double h = s - a * g;
            for (int jj = i + 1; jj <= M; ++jj) {
                QZ_Ary_& cj = X.Column(jj);
                double t = cj.GetAt(i) * u;
                for (int k = M + 1; k <= N; ++k)
                    t += d.GetAt(k) * cj.GetAt(k);
                t /= h;
                cj.SetAt(i, cj.GetAt(i) - u * t);
                for (int k = M + 1; k <= N; ++k)
                    cj.SetAt(k, cj.GetAt(k) - t * d.GetAt(k));
            }
        }
        ci.SetAt(i, g);
    }
}

int QZ_TSana::ReduceData(const QZ_Ary_& z, QZ_Ary_& d, int count, int t0, int K, int maxRows, QZ_Ary2D_& X) {
    // A block must leave room for at least one new row below the factor.
    if (count < 1 || K < 0 || K > TSANA_MAX_ORDER || maxRows <= K + 1 || X.RowCount() < maxRows ||
        X.ColumnCount() < K + 2 || d.Count() <= maxRows)
        return 0;
    // The first block may fill all maxRows rows; later ones share the space with the K + 1 rows of
    // the factor. With K = 5, maxRows = 200 and count = 500 the blocks are 200, 194 and 106.
    int l = std::min(count, maxRows);
    BuildRegressionRows(z, t0, l, K, maxRows, 0, X);
    HouseholderReduce(X, d, maxRows, l, K + 1);
    int done = l;
    while (done < count) {
        l = std::min(count - done, maxRows - K - 1);
        BuildRegressionRows(z, t0 + done, l, K, maxRows, 1, X);
        HouseholderReduce(X, d, maxRows, l + K + 1, K + 1);
        done += l;
    }
    return 1;
}

// The residual sum of squares of order m is the sum of squares in the last column from row m + 1
// down, so one pass from K to 0 serves every order. With K = 1, N = 100 and last column (4, 3),
// the variances are 0.09 for order 1 and 0.25 for order 0. The penalty counts m coefficients and
// the variance.
void QZ_TSana::VariancesAndAic(const QZ_Ary2D_& X, int N, int K, int, QZ_Ary_& SD, QZ_Ary_& AIC) {
    double s = 0.0;
    for (int m = K; m >= 0; --m) {
        const double r = X.GetAt(m + 1, K + 1);
        s += r * r;
        const double sd = s / N;
        SD.SetAt(m, sd);
        AIC.SetAt(m, N * std::log(6.283185 * sd) + N + 2.0 * (m + 1));
    }
}

void QZ_TSana::Regress(const QZ_Ary2D_& X, int K, int N, int maxRows, int, QZ_Ary2D_& A, QZ_Ary_& SD,
                       QZ_Ary_& AIC, int& best) {
    VariancesAndAic(X, N, K, maxRows, SD, AIC);
    best = 0;
    double minimum = AIC.GetAt(0);
    for (int i = 1; i <= K; ++i) {
        // The strict comparison keeps the lower order on a tie.
        if (AIC.GetAt(i) < minimum) {
            best = i;
            minimum = AIC.GetAt(i);
        }
    }
    for (int i = 1; i <= K; ++i)
        BackSubstitute(X, i, K, maxRows, A.Column(i));
}

// Solves for order m from the leading m rows and columns, working upwards from row m. Because the
// factor is triangular, the same one serves all orders.
void QZ_TSana::BackSubstitute(const QZ_Ary2D_& X, int m, int K, int, QZ_Ary_& c) {
    // A zero pivot (a series without variance in that direction) contributes nothing.
    auto divide = [](double num, double pivot) { return pivot != 0.0 ? num / pivot : 0.0; };
    const QZ_Ary_& target = X.Column(K + 1);
    c.SetAt(m, divide(target.GetAt(m), X.GetAt(m, m)));
    for (int j = m - 1; j >= 1; --j) {
        double sum = target.GetAt(j);
        for (int i = j + 1; i <= m; ++i)
            sum -= c.GetAt(i) * X.GetAt(j, i);
        c.SetAt(j, divide(sum, X.GetAt(j, j)));
    }
}

namespace {

// True when X, work and out can take the rows and scores of a sequence.
bool SequenceFits(const QZ_Ary2D_& X, const QZ_Ary_& work, int K, int maxRows) {
    return K >= 0 && K <= TSANA_MAX_ORDER && maxRows > K + 1 && X.RowCount() >= maxRows &&
           X.ColumnCount() >= K + 2 && work.Count() > maxRows;
}

} // namespace

// Rows between two scored positions are folded in by blocks, so that the rows held always equal the
// rows counted by the AIC, whatever the step.
int QZ_TSana::ForwardAicSequence(QZ_Ary2D_& X, const QZ_Ary_& z, int a, int b, int c, int d, int K,
                                 int maxRows, QZ_Ary_& out, int g) {
    if (c < 1 || d < 1 || g < 1 || a < 0)
        return 0;
    QZ_Ary_ work(maxRows);
    if (!SequenceFits(X, work, K, maxRows))
        return 0;
    // The window start stays fixed while its last target moves on by d g per position. With b =
    // 100, d = 1, g = 5 and c = 21 there are 5 positions, ending at 100, 105, 110, 115 and 120.
    const int steps = (c - 1) / g + 1;
    const long long lastTarget = b + static_cast<long long>(d) * g * (steps - 1);
    if (b - K - a < K + 1 || lastTarget >= z.Count() || out.Count() <= steps)
        return 0;

    QZ_Ary_ SD(TSANA_MAX_ORDER), AIC(TSANA_MAX_ORDER);
    QZ_Ary2D_ A(TSANA_MAX_ORDER, TSANA_MAX_ORDER);
    ReduceData(z, work, b - K - a, a, K, maxRows, X);
    const int block = maxRows - K - 1;
    for (int k = 1; k <= steps; ++k) {
        const int j = 1 + g * (k - 1);
        const int r = b + d * (j - 1);
        int best = 0;
        Regress(X, K, r - K - a, maxRows, 20, A, SD, AIC, best);
        out.SetAt(k, AIC.GetAt(best));
        if (k == steps)
            break;
        // Targets z(r+1) .. z(r + d g) before the next position.
        for (int done = 0, rows = d * g; done < rows;) {
            const int l = std::min(rows - done, block);
            BuildRegressionRows(z, r + done - K, l, K, maxRows, 1, X);
            HouseholderAppend(X, work, maxRows, K + l + 1, K + 1);
            done += l;
        }
    }
    return steps;
}

int QZ_TSana::BackwardAicSequence(QZ_Ary2D_& X, const QZ_Ary_& z, int a, int b, int c, int d, int K,
                                  int maxRows, QZ_Ary_& out, int g) {
    if (c < 1 || d < 1 || g < 1)
        return 0;
    QZ_Ary_ work(maxRows);
    if (!SequenceFits(X, work, K, maxRows))
        return 0;
    // Mirror image of the forward pass: the last target stays at b - d and the window grows
    // towards earlier samples.
    const int steps = (c - 1) / g + 1;
    // Lowest target of the last position; its first regressor must lie in the series.
    const long long lowest = a - static_cast<long long>(d) * g * (steps - 1) - d + 1;
    if (b - a < K + 1 || lowest - K < 1 || b - d >= z.Count() || out.Count() <= steps)
        return 0;

    QZ_Ary_ SD(TSANA_MAX_ORDER), AIC(TSANA_MAX_ORDER);
    QZ_Ary2D_ A(TSANA_MAX_ORDER, TSANA_MAX_ORDER);
    ReduceData(z, work, b - a, a - K - d, K, maxRows, X);
    const int block = maxRows - K - 1;
    for (int s = 0; s < steps; ++s) {
        const int j = 1 + g * s;
        // The factor holds the targets z(r-d+1) .. z(b-d).
        const int r = a - d * (j - 1);
        int best = 0;
        Regress(X, K, b - r, maxRows, 20, A, SD, AIC, best);
        // Filled from the back, so that out(1) belongs to the earliest start and the indices run
        // in the same direction as in the forward sequence.
        out.SetAt(steps - s, AIC.GetAt(best));
        if (s == steps - 1)
            break;
        // Targets z(r - d - d g + 1) .. z(r - d) before the next position.
        const int rows = d * g;
        const int first = r - d - rows + 1;
        for (int done = 0; done < rows;) {
            const int l = std::min(rows - done, block);
            BuildRegressionRows(z, first + done - K - 1, l, K, maxRows, 1, X);
            HouseholderAppend(X, work, maxRows, K + l + 1, K + 1);
            done += l;
        }
    }
    return steps;
}

// Evaluates the cosine and sine sums of w(0) .. w(count - 1) at evenly spaced angles from 0 to pi.
// The backward recursion needs one cosine and one sine per angle. For w = (1, -0.5) the real part
// is 0.5 at angle 0 and 1.5 at pi.
void QZ_TSana::FourierSums(const QZ_Ary_& w, int count, int points, QZ_Ary_& re, QZ_Ary_& im) {
    if (points < 2 || count < 1)
        return;
    for (int i = 1; i <= points; ++i) {
        const double b = (i - 1) * kPi / (points - 1);
        const double cb = std::cos(b);
        double u1 = 0.0, u2 = 0.0;
        for (int k = count - 1; k >= 1; --k) {
            const double u0 = w.GetAt(k) + 2.0 * cb * u1 - u2;
            u2 = u1;
            u1 = u0;
        }
        re.SetAt(i - 1, w.GetAt(0) + cb * u1 - u2);
        im.SetAt(i - 1, std::sin(b) * u1);
    }
}

// ---- AR models ----

QZ_TSanaAR::QZ_TSanaAR()
    : forward_(std::make_unique<QZ_Ary_>(200)), backward_(std::make_unique<QZ_Ary_>(200)) {}

// Row i has its target in column K + 1 and the sample j steps earlier in column j. For t0 = 0 and
// K = 2 the first row is z(2), z(1) with target z(3). Appended rows start below the K + 1 rows of
// the factor.
void QZ_TSanaAR::BuildRegressionRows(const QZ_Ary_& z, int t0, int l, int K, int, int append, QZ_Ary2D_& X) {
    const int offset = append == 1 ? K + 1 : 0;
    for (int i = 1; i <= l; ++i) {
        const int row = i + offset;
        X.SetAt(row, K + 1, z.GetAt(t0 + K + i));
        for (int j = 1; j <= K; ++j)
            X.SetAt(row, j, z.GetAt(t0 + K + i - j));
    }
}

int QZ_TSanaAR::FitArAic(const QZ_Ary_& z, int n, QZ_Ary_& coef, int& order, double& variance, int K) {
    order = 0;
    variance = 0.0;
    if (n < 1 || K < 0 || K > TSANA_MAX_ORDER || z.Count() <= n || coef.Count() < 1)
        return 0;
    // Fewer rows than unknowns would leave part of the factor unset.
    K = std::min(K, (n - 1) / 2);
    if (coef.Count() <= K)
        return 0;
    QZ_Ary_ work(200), SD(TSANA_MAX_ORDER), AIC(TSANA_MAX_ORDER);
    QZ_Ary2D_ X(200, TSANA_MAX_ORDER + 1), A(TSANA_MAX_ORDER, TSANA_MAX_ORDER);
    ReduceData(z, work, n - K, 0, K, 200, X);
    int best = 0;
    Regress(X, K, n - K, 200, 50, A, SD, AIC, best);
    // Coefficients above the chosen order are not written, so callers must stop at order.
    coef.SetAt(0, 0.0);
    for (int i = 1; i <= best; ++i)
        coef.SetAt(i, A.GetAt(i, best));
    variance = SD.GetAt(best);
    order = best;
    return 1;
}

int QZ_TSanaAR::PickChangePoint(const QZ_Ary_& z, int n, int K, int a, int b, int e, int f, double* out,
                                int g) {
    if (n < 1 || z.Count() <= n || K < 0 || K > TSANA_MAX_ORDER || g < 1 || a < 1 || e <= b || f > n || !out)
        return -1;
    // With b = 100, e = 120 and g = 5 there are 4 candidates, and the backward pass starts at 116.
    // Entry i pairs a forward model ending at sample b + g i with a backward one starting right
    // after it: 100 with 101, up to 115 with 116.
    const int candidates = (e - b) / g;
    if (candidates < 1)
        return -1;
    // The backward pass starts after the last candidate so that both sides of every split meet.
    const int backStart = b + g * (candidates - 1) + 1;
    const int backCount = g * (candidates - 1) + 1;
    if (b - K - a < K + 1 || f - backStart < K + 1)
        return -1;
    QZ_Ary_ F(n), B(n);
    QZ_Ary2D_ X(200, TSANA_MAX_ORDER + 1);
    // The forward pass can return one position more than there are candidates, for instance 5
    // against 4 when e - b is 21; the extra one is ignored.
    if (ForwardAicSequence(X, z, a, b, e - b, 1, K, 200, F, g) < candidates)
        return -1;
    if (BackwardAicSequence(X, z, backStart, f, backCount, 1, K, 200, B, g) != candidates)
        return -1;
    int result = 0;
    double minimum = 1e30;
    for (int i = 0; i < candidates; ++i) {
        out[i] = F.GetAt(i + 1) + B.GetAt(i + 1);
        if (out[i] < minimum) {
            minimum = out[i];
            result = i;
        }
    }
    // An index into out, not a sample number: the split lies after sample b + g x result. Equal
    // sums keep the earliest.
    return result;
}

int QZ_TSanaAR::ArPowerSpectrum(const QZ_Ary_& ar, int m, const QZ_Ary_* ma, int q, double sigma2,
                                double* out, int nf, bool subtractMax, bool logScale) {
    if (nf < 1 || m < 0 || q < 0 || !out || (q > 0 && !ma))
        return 0;
    QZ_Ary_ w(std::max(m, q)), re(nf), im(nf);
    // The AR polynomial is 1 - ar(1) z^-1 - ..., hence the changed signs. out receives nf + 1
    // values, from zero frequency to half the sampling rate. With ar(1) = 0.5 and sigma2 = 1 the
    // power before division by nf is 4 at the low end and 0.444 at the high end.
    w.SetAt(0, 1.0);
    for (int k = 1; k <= m; ++k)
        w.SetAt(k, -ar.GetAt(k));
    FourierSums(w, m + 1, nf + 1, re, im);
    for (int i = 0; i <= nf; ++i)
        out[i] = sigma2 / (re.GetAt(i) * re.GetAt(i) + im.GetAt(i) * im.GetAt(i));
    if (q > 0) {
        w.SetAt(0, 1.0);
        for (int k = 1; k <= q; ++k)
            w.SetAt(k, -ma->GetAt(k));
        FourierSums(w, q + 1, nf + 1, re, im);
        for (int i = 0; i <= nf; ++i)
            out[i] *= re.GetAt(i) * re.GetAt(i) + im.GetAt(i) * im.GetAt(i);
    }
    for (int i = 0; i <= nf; ++i)
        out[i] /= nf;
    // The small constant keeps the logarithm of a zero power finite, at -25.
    if (logScale)
        for (int i = 0; i <= nf; ++i)
            out[i] = std::log10(out[i] + 1e-25);
    if (subtractMax) {
        // Runs after the logarithm, so a log spectrum is shifted to a peak of 0. The start value
        // is a floor: a peak of -12 ends at -2.
        double top = -10.0;
        for (int i = 0; i <= nf; ++i)
            top = std::max(top, out[i]);
        for (int i = 0; i <= nf; ++i)
            out[i] -= top;
    }
    return 1;
}
