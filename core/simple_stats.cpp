/*
 * Computes moments, confidence limits and median measures for a block of samples. The public
 * functions differ in sample type, confidence level and final rounding, and share one template
 * that passes over the data twice, because the central moments need the finished mean. The median
 * work runs on a private copy, so the caller's array keeps its order.
 */
#include "core/simple_stats.h"

#include "core/quantiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Selects instead of sorting, which reorders v; v must not be empty. After the selection nothing
// before mid exceeds v[mid], so for an even count the lower middle value is the maximum of that
// front part: {1, 2, 4, 9} has upper 4 and lower 2, giving 3.
double Median(std::vector<double>& v) {
    const size_t n = v.size();
    const size_t mid = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (n % 2 == 1)
        return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return 0.5 * (lower + upper);
}

template <class T> SimpleStatistics StatsT(const T* data, int n, double level) {
    SimpleStatistics st;
    if (n < 1 || !data) {
        st.minimum = st.maximum = st.mean = st.range = st.variance = st.stdDev = kNaN;
        st.coefVariation = st.skewness = st.kurtosis = kNaN;
        st.meanLower = st.meanUpper = st.varLower = st.varUpper = kNaN;
        st.extra1 = st.extra2 = st.extra3 = kNaN;
        return st;
    }
    double sum = 0.0, mn = data[0], mx = data[0];
    for (int i = 0; i < n; ++i) {
        sum += data[i];
        mn = std::min<double>(mn, data[i]);
        mx = std::max<double>(mx, data[i]);
    }
    const double mean = sum / n;
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = data[i] - mean;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    // A single sample makes this 0 / 0, so the variance and stdDev become NaN while the mean and
    // median stay valid.
    const double variance = m2 / (n - 1);
    m2 /= n;
    m3 /= n;
    m4 /= n;
    st.minimum = mn;
    st.maximum = mx;
    st.mean = mean;
    st.range = mx - mn;
    st.variance = variance;
    st.stdDev = std::sqrt(variance);
    st.coefVariation = st.stdDev / mean;
    st.skewness = m3 / std::pow(m2, 1.5);
    st.kurtosis = m4 / (m2 * m2) - 3.0;
    st.count = n;
    const double alpha = 1.0 - level;
    if (n > 1) {
        const double t = StudentTInverse(1.0 - 0.5 * alpha, n - 1.0);
        const double half = t * st.stdDev / std::sqrt(static_cast<double>(n));
        st.meanLower = mean - half;
        st.meanUpper = mean + half;
        const double dof = n - 1.0;
        // Dividing by the larger quantile gives the lower limit: at level 0.95 the probabilities
        // are 0.975 here and 0.025 for varUpper.
        st.varLower = dof * variance / ChiSquareInverse(1.0 - 0.5 * alpha, dof);
        st.varUpper = dof * variance / ChiSquareInverse(0.5 * alpha, dof);
    } else {
        st.meanLower = st.meanUpper = st.varLower = st.varUpper = kNaN;
    }
    std::vector<double> v(data, data + n);
    const double median = Median(v);
    // The median is already held, so the copy can be overwritten with deviations: {1, 2, 4, 9}
    // becomes {2, 1, 1, 6}, whose median is 1.5.
    for (double& d : v)
        d = std::fabs(d - median);
    const double mad = Median(v);
    st.extra1 = median;
    st.extra2 = mad;
    st.extra3 = 1.4826 * mad;
    return st;
}

} // namespace

SimpleStatistics ComputeSimpleStats(const double* data, int n) {
    return StatsT(data, n, 0.95);
}

SimpleStatistics ComputeSimpleStatsF(const float* data, int n) {
    SimpleStatistics st = StatsT(data, n, 0.95);
    // The sums run in double and are rounded to float here, at the end.
    for (double* field : {&st.minimum, &st.maximum, &st.mean, &st.range, &st.variance, &st.stdDev,
                          &st.coefVariation, &st.skewness, &st.kurtosis, &st.meanLower, &st.meanUpper,
                          &st.varLower, &st.varUpper, &st.extra1, &st.extra2, &st.extra3})
        *field = static_cast<float>(*field);
    return st;
}

SimpleStatistics ComputeSimpleStatsOpt(const double* data, int option, int n) {
    const double level = option >= 1 && option <= 99 ? option / 100.0 : 0.95;
    return StatsT(data, n, level);
}
