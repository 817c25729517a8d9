// AIC onset pickers, Yule-Walker fits and the window preparation that goes with them.

#include "wave/tsana.h"

#include <algorithm>
#include <cmath>

// Finds an onset in a window z(1..n) by fitting a prediction model to its first L samples, and for
// the two-model pickers also to its last L samples reversed, then testing where one split of the
// squared residuals lowers the AIC most. FitYuleAic drives LevinsonStep and ResidualVariance to
// choose a model, SquaredResiduals turns it into a residual series, and the scans keep running
// sums over that series. SnrAroundPick then rates the chosen sample. Each fit writes into the
// object's shared coefficient arrays, so they hold only the latest model.
void LevinsonStep(QZ_Ary_& c, int k, double& v, const QZ_Ary_& r) {
    double b = r.GetAt(k);
    for (int i = 1; i <= k - 1; ++i)
        b -= c.GetAt(i) * r.GetAt(k - i);
    const double tk = b / v;
    v = (1.0 - tk * tk) * v;
    // t(j) = c(j) - c(k-j) t(k), done in pairs so that no copy is needed.
    for (int j = 1, l = k - 1; j <= l; ++j, --l) {
        const double cj = c.GetAt(j), cl = c.GetAt(l);
        c.SetAt(j, cj - cl * tk);
        if (l != j)
            c.SetAt(l, cl - cj * tk);
    }
    c.SetAt(k, tk);
}

// The output must be a different array from z: each residual reads up to k earlier samples, which
// squares stored in place would have replaced.
void SquaredResiduals(const QZ_Ary_& z, int n, const QZ_Ary_& c, int k, QZ_Ary_& out) {
    for (int i = 1; i <= std::min(k, n); ++i)
        out.SetAt(i, 0.0);
    for (int i = k + 1; i <= n; ++i) {
        double e = z.GetAt(i);
        for (int j = 1; j <= k; ++j)
            e -= c.GetAt(j) * z.GetAt(i - j);
        out.SetAt(i, e * e);
    }
}

// The first k elements of x serve only as history, so the mean is over end - k residuals; with no
// target left the variance is 0.
void ResidualVariance(const double* x, int end, const double* c, int k, double& variance) {
    double sum = 0.0;
    for (int i = k; i < end; ++i) {
        double e = x[i];
        for (int j = 0; j < k; ++j)
            e -= c[j] * x[i - 1 - j];
        sum += e * e;
    }
    variance = end > k ? sum / (end - k) : 0.0;
}

// The square root makes this an amplitude ratio, and sample p itself belongs to neither window.
// Sums of 4 before and 100 after give 10 / 2 = 5.
double SnrAroundPick(const QZ_Ary_& e2, int n, int p, int w) {
    if (p <= w || p + w > n)
        return 0.0;
    double before = 0.0, after = 0.0;
    for (int i = 1; i <= w; ++i) {
        before += e2.GetAt(p - i);
        after += e2.GetAt(p + i);
    }
    const double b = std::sqrt(std::fabs(before));
    const double a = std::sqrt(std::fabs(after));
    // Written as a product so that b = 0 is caught before the division; two windows without any
    // energy therefore also return 9999.
    if (a >= 9999.0 * b)
        return 9999.0;
    return a / b;
}

void CopyCoefficients(const QZ_Ary_& from, QZ_Ary_& to, int m) {
    for (int i = 1; i <= m; ++i)
        to.SetAt(i, from.GetAt(i));
}

// An exchange sort, quadratic in count, which is bearable for the at most 101 values that
// RunningMedian passes. For count 5 the result is element 3.
double MedianOf(QZ_Ary_& v, int count) {
    for (int i = 1; i <= count - 1; ++i)
        for (int j = i + 1; j <= count; ++j)
            if (v.GetAt(j) > v.GetAt(i)) {
                const double t = v.GetAt(i);
                v.SetAt(i, v.GetAt(j));
                v.SetAt(j, t);
            }
    return v.GetAt(count / 2 + 1);
}

void QZ_TSana::RemoveMean(QZ_Ary_& z, int n, int m) {
    if (m < 1)
        return;
    double sum = 0.0;
    for (int i = 1; i <= m; ++i)
        sum += z.GetAt(i);
    const double mean = sum / m;
    for (int i = 1; i <= n; ++i)
        z.SetAt(i, z.GetAt(i) - mean);
}

int QZ_TSana::RunningMedian(QZ_Ary_& z, int n, int h) {
    // The limit of 50 keeps the width within the 101 elements of the work arrays, and n > h keeps
    // both reflections inside z(1..n).
    if (h < 0 || h > 50 || n <= h || z.Count() <= n)
        return 0;
    const int width = 2 * h + 1;
    QZ_Ary_ w(101), copy(101), tail(50);
    // Reflected about the first sample: z(h+1) .. z(2), z(1), z(2) .. z(h).
    for (int i = 1; i <= h; ++i) {
        w.SetAt(i, z.GetAt(h - i + 2));
        w.SetAt(h + i, z.GetAt(i));
    }
    // Reflected about the last sample.
    for (int i = 1; i <= h; ++i)
        tail.SetAt(i, z.GetAt(n - i));
    for (int i = 1; i <= n; ++i) {
        w.SetAt(width, h + i <= n ? z.GetAt(h + i) : tail.GetAt(h + i - n));
        // MedianOf reorders its argument, so it gets a copy; w has to stay in time order to be
        // shifted by one sample.
        for (int k = 1; k <= width; ++k)
            copy.SetAt(k, w.GetAt(k));
        z.SetAt(i, MedianOf(copy, width));
        for (int k = 1; k < width; ++k)
            w.SetAt(k, w.GetAt(k + 1));
    }
    return 1;
}

void QZ_TSana::FitYuleAic(const QZ_Ary_& z, int m, QZ_Ary_& coef, int& order, double& variance) {
    order = 0;
    variance = 0.0;
    // Since 2 sqrt(m) is at least m up to m = 4, such short series leave no target after the first
    // lmax samples; all sums are then zero and the order stays 0.
    const int lmax = static_cast<int>(std::min(10.0f, 2.0f * std::sqrt(static_cast<float>(std::max(m, 0)))));
    if (m >= z.Count() || coef.Count() <= lmax)
        return;
    double r[11];
    for (int i = 0; i <= lmax; ++i) {
        double sum = 0.0;
        // Every lag is summed over the same targets lmax+1..m, the ones on which the orders are
        // compared below.
        for (int t = lmax + 1; t <= m; ++t)
            sum += z.GetAt(t) * z.GetAt(t - i);
        r[i] = sum;
    }
    QZ_Ary_ rv(10), c(10);
    for (int i = 0; i <= lmax; ++i)
        rv.SetAt(i, r[i]);
    double v = r[0];
    double best = 1e10;
    // LevinsonStep divides by v, so the recursion ends once v is no longer positive, as happens
    // after a step with |t(k)| of 1 or more.
    for (int k = 1; k <= lmax && v > 0.0; ++k) {
        LevinsonStep(c, k, v, rv);
        double s2 = 0.0;
        // The pointer moves back by k so that x[k] is z(lmax+1) for every order, which keeps the
        // AIC values comparable. With m = 100, lmax = 10 and k = 3 it starts at z(8) and ends
        // before x[93], giving the 90 targets z(11)..z(100).
        ResidualVariance(z.ItemPtr(lmax + 1 - k), m - lmax + k, c.ItemPtr(1), k, s2);
        const double aic = (m - lmax) * std::log(s2) + 2.0 * k;
        // Order 1 is taken unconditionally, so a series with power ends with an order of at least
        // 1; on a tie the lower order stays.
        if (k == 1 || aic < best) {
            best = aic;
            order = k;
            variance = s2;
            CopyCoefficients(c, coef, k);
        }
    }
}

namespace {

// Window checks shared by the pickers.
bool WindowFits(const QZ_Ary_& z, int n, int L, const QZ_Ary_& w1, const QZ_Ary_* w2) {
    // n > 2L leaves at least one sample between the two stretches of L samples that the models are
    // fitted to.
    return L >= 1 && n > 2 * L && z.Count() > n && w1.Count() > n && (!w2 || w2->Count() > n);
}

// Residual variance of model c(1..k) on z over t = L+1+k .. n-L, and its AIC term.
double ModelAic(const QZ_Ary_& z, int n, int L, const QZ_Ary_& c, int k) {
    double s = 0.0;
    ResidualVariance(z.ItemPtr(L + 1), n - 2 * L, c.ItemPtr(1), k, s);
    return (n - 2 * L) * std::log(s) + 2.0 * k - 2.0;
}

} // namespace

int QZ_TSanaAR::PickAic(const QZ_Ary_& z, int n, int L, int& pick, double& snr, QZ_Ary_& work,
                        double* curve) {
    pick = 0;
    snr = 0.0;
    if (!WindowFits(z, n, L, work, nullptr))
        return 1;
    QZ_Ary_& c = *forward_;
    int k = 0;
    double variance = 0.0;
    FitYuleAic(z, L, c, k, variance);
    if (k == 0)
        return 1;
    SquaredResiduals(z, n, c, k, work);
    // D covers every sample that the scan counts (n - L of them), or the right side would look quieter
    // than it is near the end of the window and draw the minimum there.
    double D = 0.0;
    for (int t = L + 1; t <= n; ++t)
        D += work.GetAt(t);
    if (D <= 0.0)
        return 1;
    // The score of the samples L+1..n with a single variance, which a split has to beat. It uses
    // the same n - L samples as the split scores below.
    const double base = (n - L) * std::log(D / (n - L)) - 2.0;
    double best = 1e10;
    int found = 0;
    double S = 0.0;
    for (int i = L + 1; i <= n; ++i) {
        S += work.GetAt(i);
        if (curve)
            curve[i - L - 1] = base;
        // No logarithm exists for a zero sum, so leading samples without residual keep the base
        // value in the curve.
        if (S <= 0.0)
            continue;
        // S is built in the same order as D and meets it at i = n, so this exit also keeps n - i
        // from being zero in the division below.
        if (D - S <= 0.0)
            break;
        const double aic = (i - L) * std::log(S / (i - L)) + (n - i) * std::log((D - S) / (n - i));
        if (curve)
            curve[i - L - 1] = aic;
        if (aic - best > 20.0)
            break;
        if (aic < best) {
            best = aic;
            // The split has sample i as the last one on its left, and the pick is the sample
            // before it. With L = 50 a minimum at i = 120 sits in curve[69] and gives pick 119.
            found = i - 1;
        }
    }
    // With 100 samples and D = 400, base is 100 ln 4 - 2 = 136.6. A split into 50 samples of sum
    // 50 and 50 of sum 350 scores 50 ln 1 + 50 ln 7 = 97.3 and is accepted. If no split was
    // scored, best is still 1e10 and the pick is refused.
    if (!(best < base))
        return 1;
    pick = found;
    snr = SnrAroundPick(work, n, pick, 10);
    return 0;
}

namespace {

// Steps shared by the two-model pickers: both models, the residual series and the two-model scan.
// Returns false when a model cannot be fitted; work1 ends as the squared forward residuals over 1..n.
struct TwoModelScan {
    int kA = 0, kB = 0;
    // gA and gB score the forward and the backward model each alone on the middle of the window;
    // callers accept the split only if best is below both.
    double gA = 0.0, gB = 0.0, best = 1e10;
    int pick = 0;
};

bool ScanTwoModels(QZ_TSanaAR& ts, const QZ_Ary_& z, int n, int L, int lastJ, QZ_Ary_& work1, QZ_Ary_& work2,
                   double* curve, TwoModelScan& out) {
    QZ_Ary_& A = ts.ForwardCoefficients();
    QZ_Ary_& B = ts.BackwardCoefficients();
    double variance = 0.0;
    QZ_TSana::FitYuleAic(z, L, A, out.kA, variance);
    if (out.kA == 0)
        return false;
    out.gA = ModelAic(z, n, L, A, out.kA);
    // Time reversal lets the same fitting code produce the backward model: work1(1..L) now holds
    // the last L samples, latest first.
    for (int j = 1; j <= n; ++j)
        work1.SetAt(j, z.GetAt(n + 1 - j));
    QZ_TSana::FitYuleAic(work1, L, B, out.kB, variance);
    if (out.kB == 0)
        return false;
    out.gB = ModelAic(work1, n, L, B, out.kB);
    // Has to run before work1 is reused for the forward residuals, as it reads the reversed series
    // there. Afterwards work2(n+1-j) belongs to sample z(j).
    SquaredResiduals(work1, n - L, B, out.kB, work2);
    // Residuals over the whole window: the S/N of a late candidate reads past n - L.
    SquaredResiduals(z, n, A, out.kA, work1);

    double Eb = 0.0;
    for (int j = L + 1; j <= n - L; ++j)
        Eb += work2.GetAt(j);
    double Sf = 0.0;
    for (int j = L + 1; j <= lastJ; ++j) {
        Sf += work1.GetAt(j);
        // Eb keeps the backward residuals of the samples after j, also while Sf is still zero.
        Eb -= work2.GetAt(n + 1 - j);
        // Stands in for splits that get no score; a scored split overwrites it.
        if (curve)
            curve[j - L - 1] = out.gA + out.gB;
        if (Sf <= 0.0)
            continue;
        // The last split of the two-model picker leaves no sample after it: 0 ln(Eb / 0) is no score.
        if (Eb <= 0.0 || j >= n - L)
            break;
        const double g = (j - L) * std::log(Sf / (j - L)) + 2.0 * out.kA +
                         (n - L - j) * std::log(Eb / (n - L - j)) + 2.0 * out.kB;
        if (curve)
            curve[j - L - 1] = g;
        if (g < out.best) {
            out.best = g;
            out.pick = j - 1;
        }
    }
    return true;
}

} // namespace

void QZ_TSanaAR::PickTwoSided(const QZ_Ary_& z, int n, int L, int& pick1, double& snr1, int& flag1,
                              int& pick2, double& snr2, int& flag2, QZ_Ary_& work1, QZ_Ary_& work2,
                              double* curve) {
    pick1 = pick2 = 0;
    snr1 = snr2 = 0.0;
    flag1 = flag2 = 1;
    if (!WindowFits(z, n, L, work1, &work2))
        return;
    TwoModelScan scan;
    // Stopping at n - L - 1 leaves at least one sample to the right of each split.
    if (!ScanTwoModels(*this, z, n, L, n - L - 1, work1, work2, curve, scan))
        return;
    if (scan.gA > scan.best && scan.gB > scan.best) {
        flag2 = 0;
        pick2 = scan.pick;
        snr2 = SnrAroundPick(work1, n, pick2, 10);
    }

    // One-model candidate on the forward residuals (already in work1 over 1..n).
    double D = 0.0;
    // This test is independent of the one above: either candidate can be accepted without the
    // other.
    for (int t = L + 1; t <= n; ++t)
        D += work1.GetAt(t);
    if (D <= 0.0)
        return;
    const double base = (n - L) * std::log(D / (n - L)) - 2.0;
    double best = 1e10;
    int found = 0;
    double S = 0.0;
    for (int i = L + 1; i <= n; ++i) {
        S += work1.GetAt(i);
        if (S <= 0.0)
            continue;
        if (D - S <= 0.0)
            break;
        const double h = (i - L) * std::log(S / (i - L)) + (n - i) * std::log((D - S) / (n - i));
        // Replaces the two-model score at the same position, so the caller sees the one-model
        // curve wherever this scan has a score.
        if (curve)
            curve[i - L - 1] = h;
        if (h < best) {
            best = h;
            found = i - 1;
        }
    }
    if (best < base) {
        flag1 = 0;
        pick1 = found;
        snr1 = SnrAroundPick(work1, n, pick1, 10);
    }
}

int QZ_TSanaAR::PickTwoModels(const QZ_Ary_& z, int n, int L, int& pick, double& snr, QZ_Ary_& work1,
                              QZ_Ary_& work2, double* curve) {
    pick = 0;
    snr = 0.0;
    if (!WindowFits(z, n, L, work1, &work2))
        return 1;
    TwoModelScan scan;
    if (!ScanTwoModels(*this, z, n, L, n - L, work1, work2, curve, scan))
        return 1;
    if (!(scan.gA > scan.best && scan.gB > scan.best))
        return 1;
    pick = scan.pick;
    snr = SnrAroundPick(work1, n, pick, 10);
    return 0;
}

void QZ_TSanaAR::SnrFromPrediction(QZ_Ary_& z, int n, int L, int p, double& snr, QZ_Ary_& work) {
    snr = 0.0;
    // The window starts at p - 20 and the model looks back up to 10 samples, so p = 31 is the
    // earliest pick whose history begins at z(1).
    if (L < 1 || p < 31 || p + 20 > n || z.Count() <= n || work.Count() <= p + 20)
        return;
    RemoveMean(z, n, n);
    QZ_Ary_& c = *forward_;
    int k = 0;
    double variance = 0.0;
    FitYuleAic(z, L, c, k, variance);
    // If no model could be fitted, k is 0 and the demeaned samples themselves act as residuals.
    for (int j = p - 20; j <= p + 20; ++j) {
        double e = z.GetAt(j);
        for (int i = 1; i <= k; ++i)
            e -= c.GetAt(i) * z.GetAt(j - i);
        work.SetAt(j, e);
    }
    double before = 0.0, after = 0.0;
    for (int j = p - 20; j <= p - 1; ++j)
        before += work.GetAt(j) * work.GetAt(j);
    for (int j = p + 1; j <= p + 20; ++j)
        after += work.GetAt(j) * work.GetAt(j);
    // The cap joins the formula smoothly, as the square root of 1e6 is 1000, and it also takes the
    // case of no energy before p but some after.
    if (before * 1e6 < after) {
        snr = 1000.0;
    } else if (before > 0.0) {
        snr = std::sqrt(std::fabs(after / before));
    }
    // Both windows without residual energy: no signal, S/N 0.
}
