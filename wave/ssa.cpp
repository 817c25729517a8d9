/*
 * Analyse builds the lag covariance of the series, has GSL split it into eigen pairs, and turns
 * each eigenvector back into a component of the original length by projection and averaging along
 * diagonals. The members are overwritten only after the decomposition and the resizing of the main
 * table have succeeded, so an earlier failure leaves the previous analysis in place.
 * WriteEigenvalues reads those members, which is why Analyse can call it at its end and a caller
 * can call it later.
 */
#include "wave/ssa.h"

#include "core/gsl_quiet.h"
#include "core/text.h"
#include "tables/multi_var.h"

#include <gsl/gsl_eigen.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The deleters let Analyse return at any point without leaking. A unique_ptr does not call its
// deleter for a null pointer, so a failed allocation needs no special care.
struct GslMatrixDeleter {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct GslVectorDeleter {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct GslWorkDeleter {
    void operator()(gsl_eigen_symmv_workspace* w) const { gsl_eigen_symmv_free(w); }
};

} // namespace

int QZ_SSA::Analyse(const std::string& name, const float* series, int N, int& M, QZ_MultiVarObj& table,
                    bool withEigenvalues) {
    if (series == nullptr || N < 1)
        return 0;
    // Keeps m below N - m, which the three ranges of the averaging below depend on. N = 10 with M
    // = 5 gives 3; N = 4 with M = 2 gives 0 and is refused, with the caller's M already changed.
    if (M >= N / 2)
        M = N / 2 - 2;
    if (M < 1)
        return 0;
    QuietGsl();
    const int m = M;
    const int K = N - m;

    // Lag covariance C = X X^T of the M x K trajectory matrix X[i][j] = x[i + j], kept in single
    // precision as the products are.
    std::unique_ptr<gsl_matrix, GslMatrixDeleter> c(gsl_matrix_alloc(m, m));
    std::unique_ptr<gsl_matrix, GslMatrixDeleter> vectors(gsl_matrix_alloc(m, m));
    std::unique_ptr<gsl_vector, GslVectorDeleter> values(gsl_vector_alloc(m));
    std::unique_ptr<gsl_eigen_symmv_workspace, GslWorkDeleter> work(gsl_eigen_symmv_alloc(m));
    if (!c || !vectors || !values || !work)
        return 0;
    for (int i = 0; i < m; ++i) {
        // Only the upper triangle is summed. The mirrored element gets the same rounded float, so
        // the matrix handed to the solver is exactly symmetric.
        for (int j = i; j < m; ++j) {
            double sum = 0.0;
            for (int t = 0; t < K; ++t)
                sum += static_cast<double>(series[i + t]) * series[j + t];
            const float s = static_cast<float>(sum);
            gsl_matrix_set(c.get(), i, j, s);
            gsl_matrix_set(c.get(), j, i, s);
        }
    }
    if (gsl_eigen_symmv(c.get(), values.get(), vectors.get(), work.get()) != 0)
        return 0;
    // The solver leaves the pairs unordered. This sort moves the eigenvector columns together with
    // their values, so k names the same pair in both from here on.
    gsl_eigen_symmv_sort(values.get(), vectors.get(), GSL_EIGEN_SORT_VAL_DESC);

    if (!table.Resize(m + 4, N))
        return 0;
    series_.assign(series, series + N);
    n_ = N;
    m_ = m;
    eigenvalues_.resize(m);
    eigenvectors_.resize(static_cast<std::size_t>(m) * m);
    for (int k = 0; k < m; ++k) {
        eigenvalues_[k] = {static_cast<float>(gsl_vector_get(values.get(), k)), 0.0f};
        for (int o = 0; o < m; ++o)
            eigenvectors_[o * m + k] = {static_cast<float>(gsl_matrix_get(vectors.get(), o, k)), 0.0f};
    }

    double** data = table.GetData();
    QZ_Var1D* vars = table.GetVars();
    for (int i = 0; i < N; ++i) {
        data[0][i] = i;
        data[1][i] = series_[i];
    }
    vars[0].Setup(N, 0.0, N, "i", " ", 1);
    vars[1].Setup(N, 0.0, 100.0, "F(i)", " ", 2);

    std::vector<double> y(N);
    for (int k = 0; k < m; ++k) {
        auto v = [&](int o) { return static_cast<double>(eigenvectors_[o * m + k].real()); };
        // Projection of the series on eigenvector k. Near the end the sum is cut short to stay
        // inside the series, but those values, beyond p = N - m, are not read by the averaging
        // that follows.
        for (int p = 0; p < N; ++p) {
            double sum = 0.0;
            for (int o = 0; o < m && p + o < N; ++o)
                sum += series_[p + o] * v(o);
            y[p] = sum;
        }
        double* out = data[k + 2];
        // Each output sample is the mean over the lags whose projection is complete. With N = 10
        // and m = 3, sample 1 uses lags 0..1 and divisor 2, sample 5 uses lags 0..2 and divisor 3,
        // and sample 8 uses lags 1..2 and divisor 2. The lower bound in the last range keeps p - o
        // at or below N - m.
        for (int p = 0; p < N; ++p) {
            int lo, hi, divisor;
            if (p < m) {
                lo = 0, hi = p, divisor = p + 1;
            } else if (p < N - m) {
                lo = 0, hi = m - 1, divisor = m;
            } else {
                lo = p + m - N, hi = m - 1, divisor = N - p;
            }
            double sum = 0.0;
            for (int o = lo; o <= hi; ++o)
                sum += v(o) * y[p - o];
            out[p] = sum / divisor;
        }
        vars[k + 2].Setup(N, 0.0, 100.0, Format("F~(i)|k=%d", k + 1), " ", 2);
    }
    table.columnsInUse = m + 2;
    table.rowsInUse = N;
    if (!name.empty()) {
        char text[512];
        std::snprintf(text, sizeof text, "SSA of %s N=%d, M=%d", name.c_str(), N, m);
        table.titles[0] = text;
    }

    // The main table is complete by now, so a linked table that cannot be resized does not turn
    // the result into a failure.
    QZ_MultiVarObj& linked = table.GetLinkedTable();
    if (withEigenvalues) {
        WriteEigenvalues(linked);
        return M;
    }
    // Weighted correlations of the reconstructed components, w_p = min(p, M, N - p).
    if (!linked.Resize(m + 1, m))
        return M;
    double** w = linked.GetData();
    QZ_Var1D* wv = linked.GetVars();
    std::vector<double> norms(m, 0.0);
    // For N = 10 and m = 3 the weights run 0, 1, 2, 3, 3, 3, 3, 3, 2, 1, so sample 0 has no
    // influence on the correlations.
    auto weight = [&](int p) { return static_cast<double>(std::min({p, m, N - p})); };
    for (int k = 0; k < m; ++k)
        for (int p = 0; p < N; ++p)
            norms[k] += weight(p) * data[k + 2][p] * data[k + 2][p];
    for (int j = 0; j < m; ++j)
        w[0][j] = j;
    wv[0].Setup(m, 0.0, m - 1 > 0 ? m - 1 : 1, " ", " ", 1);
    for (int k = 0; k < m; ++k) {
        for (int j = 0; j < m; ++j) {
            double sum = 0.0;
            for (int p = 0; p < N; ++p)
                sum += weight(p) * data[k + 2][p] * data[j + 2][p];
            // A component that is zero throughout would divide by zero; it gets correlation 0,
            // even with itself.
            const double denominator = std::sqrt(norms[k] * norms[j]);
            w[k + 1][j] = static_cast<float>(denominator > 0 ? sum / denominator : 0.0);
        }
        wv[k + 1].Setup(m, 0.0, 1.0, Format("F~|k=%d", k + 1), " ", 2);
    }
    std::vector<double> rowLabels(m);
    for (int j = 0; j < m; ++j)
        rowLabels[j] = j + 1;
    linked.SetColumnAxis(rowLabels.data(), m, "i", " ");
    linked.columnsInUse = m + 1;
    linked.rowsInUse = m;
    return M;
}

void QZ_SSA::WriteEigenvalues(QZ_MultiVarObj& table) const {
    if (m_ < 1 || !table.Resize(6, m_))
        return;
    double** data = table.GetData();
    QZ_Var1D* vars = table.GetVars();
    double total = 0.0;
    for (const auto& e : eigenvalues_)
        total += e.real();
    double running = 0.0;
    for (int j = 0; j < m_; ++j) {
        // Eigenvalues 6, 3 and 1 give shares of 60, 30 and 10 percent and running sums of 60, 90
        // and 100. A zero total gives shares of 0 instead of a division by zero.
        const double contribution = total != 0.0 ? 100.0 * eigenvalues_[j].real() / total : 0.0;
        running += contribution;
        data[0][j] = j;
        data[1][j] = eigenvalues_[j].real();
        data[2][j] = contribution;
        data[3][j] = running;
    }
    vars[0].Setup(m_, 0.0, m_, "Order", " ", 1);
    // The axis starts at 0.001 and not at 0 because it is switched to logarithmic on the next
    // line.
    vars[1].Setup(m_, 0.001, 10000.0, "Lmd(k)", " ", 2);
    vars[1].logMode = kLogDecimal;
    vars[2].Setup(m_, 0.0, 100.0, "Contrib(%)", " ", 2);
    vars[3].Setup(m_, 0.0, 100.0, "Comul. Contrib(%)", " ", 2);
    table.columnsInUse = 4;
    table.rowsInUse = m_;
    table.titles[0] = "Eigen values of SSA";
}
