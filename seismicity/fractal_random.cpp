/*
 * Draws random values and synthetic profiles or surfaces with fractal statistics, and turns a text
 * description into a generator object. The base class samples a truncated power law by inverting
 * its distribution; its two descendants replace that sampler, one by midpoint displacement and the
 * other by a sum of cosines. Both reuse the base's cut fields for their value range, so their
 * constructors overwrite the cuts after the base constructor has set them. The factory picks the
 * class and hands it the parsed parameters.
 */
#include "seismicity/fractal_random.h"

#include "core/math_constants.h"
#include "core/simple_stats.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "tables/multi_var.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_bessel.h>
#include <gsl/gsl_sf_gamma.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// K_nu(x), 0 where it underflows or GSL refuses the argument.
double BesselK(double nu, double x) {
    // GSL's default error handler aborts the program, so it is switched off for this call and put
    // back before returning. The handler is global to the process, not to this call.
    gsl_error_handler_t* previous = gsl_set_error_handler_off();
    gsl_sf_result r;
    const int status = gsl_sf_bessel_Knu_e(nu, x, &r);
    gsl_set_error_handler(previous);
    return status == GSL_SUCCESS ? r.val : 0.0;
}

// Inverse-transform sampling: u picks a point between sCut^q and lCut^q and the power 1/q maps it
// back, so u = 0 gives sCut and u = 1 gives lCut. With H = 0.5, sCut = 0.01 and lCut = 1, q is
// -0.5, b is 10 and c is 1, and u = 0.5 gives 5.5^-2, about 0.033. H must not be 1, where q is 0,
// and both cuts must be positive.
template <class T> void PowerLaw(T* out, int n, double H, double sCut, double lCut) {
    const double q = H - 1.0;
    const double b = std::pow(sCut, q);
    const double c = std::pow(lCut, q);
    for (int i = 0; i < n; ++i) {
        const double u = RandUniform(0.0, 1.0);
        out[i] = static_cast<T>(std::pow(u * c + (1.0 - u) * b, 1.0 / q));
    }
}

// The smallest power of two >= n, at least 4 (the shortest profile).
int PowerOfTwoAtLeast(int n) {
    int m = 4;
    while (m < n)
        m *= 2;
    return m;
}

} // namespace

QZ_Rand_Fract::QZ_Rand_Fract(double sCutArg, double H, double lCutArg)
    : hurst(H), sCut(sCutArg == 0.0 ? 0.001 : sCutArg), lCut(sCutArg < lCutArg ? lCutArg : sCutArg * 1e6) {
    mean = 0.0;
    variance = 0.0;
    // The text shows the arguments as passed: for sCutArg 0 it prints 0.0000 while sCut holds
    // 0.001.
    description = Format("Fractal Rnd: [S_cut=%.4f, L_cut=%.2f, Hurst=%5.2f]", sCutArg, lCutArg, H);
}

double QZ_Rand_Fract::Pdf(double x) {
    const double e = 2.0 - hurst;
    if (std::fabs(x) < sCut)
        return 0.0;
    return (e - 1.0) * std::pow(sCut, e - 1.0) * std::pow(std::fabs(x), -e);
}

double QZ_Rand_Fract::Cdf(double) {
    return 0.0;
}

double QZ_Rand_Fract::Entropy() {
    return 0.0;
}

double QZ_Rand_Fract::RangeLow() {
    return sCut;
}

double QZ_Rand_Fract::RangeHigh() {
    return lCut;
}

double QZ_Rand_Fract::Correlation(double r, double a) {
    // A zero length would make 0 / 0 at the origin and infinity elsewhere: it stands for no correlation.
    if (a == 0.0)
        return r == 0.0 ? 1.0 : 0.0;
    const double d = std::fabs(r) / std::fabs(a);
    // K_H diverges at d = 0 while d^H vanishes; their scaled product tends to 1, which is returned
    // directly.
    if (d < 1e-10)
        return 1.0;
    const double k = static_cast<float>(BesselK(hurst, d));
    if (k < 0.0)
        return 0.0;
    // For hurst 0.5 this reduces to exp(-d), so r = 2 and a = 1 give about 0.135. Where BesselK
    // underflows to 0, the correlation is 0 too.
    return std::pow(2.0, 1.0 - hurst) * std::pow(d, hurst) * k / gsl_sf_gamma(hurst);
}

// The power factor is flat while a k is well below 1 and falls like k^-(2 hurst + 3) well above
// it. The exponential damps short waves further; h = 0 switches that off.
double QZ_Rand_Fract::Spectrum(double k, double h, double a) {
    return gsl_sf_gamma(hurst + 1.5) * a * a * a / (std::pow(kPi, 1.5) * gsl_sf_gamma(hurst)) *
           std::pow(1.0 + a * a * k * k, -hurst - 1.5) * std::exp(-h * h * k * k);
}

int QZ_Rand_Fract::Generate(double* out, int n) {
    PowerLaw(out, n, hurst, sCut, lCut);
    return 1;
}

int QZ_Rand_Fract::GenerateF(float* out, int n) {
    PowerLaw(out, n, hurst, sCut, lCut);
    return 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_Fract_BM::QZ_Rand_Fract_BM(double H, double hScale_, double lDim_)
    : QZ_Rand_Fract(0.0, H, -1.0), hScale(hScale_), lDim(lDim_) {
    sCut = -hScale;
    lCut = hScale;
    mean = 0.0;
    variance = 0.1 * hScale;
    description = Format("Fractal_BM: [h_scale=%.4f, l_dim=%.2f, Hurst=%5.2f]", hScale, lDim, H);
}

int QZ_Rand_Fract_BM::Generate(double* out, int n) {
    if (n <= 0)
        return 1;
    // The profile has one point more than its length and needs a power of two: the caller gets the
    // first n values of the smallest one that holds them.
    const int m = PowerOfTwoAtLeast(n);
    std::vector<double> profile(static_cast<size_t>(m) + 1);
    GenerateProfile(profile.data(), m, hScale, hurst);
    std::copy(profile.begin(), profile.begin() + n, out);
    return 1;
}

int QZ_Rand_Fract_BM::GenerateProfile(double* out, int n, double hScale, double H) {
    // Below 4 points the coarse step would be 0 and never advance; other lengths than powers of two
    // take neighbours beyond the last point.
    if (n < 4 || (n & (n - 1)) != 0)
        return 0;
    const double f = std::pow(2.0, -H);
    int step = n / 4;
    double scale = hScale * f;
    // Five coarse points at the quarters of the length. The first pass below uses the same step
    // and replaces the points at one and three quarters, so only the ends and the middle keep
    // these values.
    for (int i = 0; i <= n; i += step)
        out[i] = scale * RandUniform(-0.5, 0.5);
    // Each pass sets the points halfway between known ones, then halves the step and shrinks the
    // noise by 2^-H. For n = 8 it sets points 2 and 6, then 1, 3, 5 and 7; halving step 1 gives 0
    // and ends the loop.
    while (step > 0) {
        for (int i = step; i < n; i += 2 * step)
            out[i] = scale * RandUniform(-0.5, 0.5) + (out[i - step] + out[i + step]) / 2.0;
        step /= 2;
        scale *= f;
    }
    return 1;
}

int QZ_Rand_Fract_BM::GenerateSurface(float* grid, int n, double sigma, double H) {
    const int m = n + 1;
    auto g = [grid, m](int r, int c) -> float& { return grid[static_cast<size_t>(r) * m + c]; };
    const double f = std::pow(2.0, -H);
    g(0, 0) = g(0, n) = g(n, 0) = g(n, n) = 0.0f;
    int step = n / 2;
    double scale = sigma * f;
    while (step > 0) {
        // Square centres first, over the whole grid: the edge midpoints below average these
        // centres with the corners.
        for (int r = step; r < n; r += 2 * step)
            for (int c = step; c < n; c += 2 * step) {
                const double mean = (g(r - step, c - step) + g(r - step, c + step) + g(r + step, c - step) +
                                     g(r + step, c + step)) /
                                    4.0;
                g(r, c) = static_cast<float>(mean + scale * RandUniform(-0.5, 0.5));
            }
        // Edge midpoints are staggered by row: with n = 4 and step = 2, row 0 starts at column 2
        // and row 2 at column 0. Row n and column n are left to the copies below.
        for (int r = 0, row = 0; r < n; r += step, ++row)
            for (int c = (row % 2 == 0) ? step : 0; c < n; c += 2 * step) {
                // Row 0 and row n are the same line of the surface, so the neighbour beyond row 0
                // lies one step inside row n, not on it. Columns wrap likewise.
                const int up = r - step < 0 ? n - step : r - step;
                const int down = r + step > n ? step : r + step;
                const int left = c - step < 0 ? n - step : c - step;
                const int right = c + step > n ? step : c + step;
                const double mean = (g(up, c) + g(down, c) + g(r, left) + g(r, right)) / 4.0;
                const float v = static_cast<float>(mean + scale * RandUniform(-0.5, 0.5));
                g(r, c) = v;
                // The next, finer pass reads row n and column n as corners of its squares, so they
                // must be filled before it starts.
                if (r == 0)
                    g(n, c) = v;
                if (c == 0)
                    g(r, n) = v;
            }
        step /= 2;
        scale *= f;
    }
    return 1;
}

int QZ_Rand_Fract_BM::FillProfileTable(double hScale_, double H, double length, int count,
                                       QZ_MultiVarObj* table) {
    if (!table || count < 2)
        return 0;
    // The profiles have m + 1 points, m >= count: the columns are sized for them.
    const int m = PowerOfTwoAtLeast(count);
    if (!table->Resize(3, m + 1))
        return 0;
    double** data = table->GetData();
    // Both ends are included: count 5 over length 100 gives 0, 25, 50, 75, 100. The profiles run
    // on beyond these rows, but only count values are passed to Setup.
    for (int i = 0; i < count; ++i)
        data[0][i] = i * length / (count - 1);
    GenerateProfile(data[1], m, hScale_, H);
    GenerateProfile(data[2], m, hScale_, H);
    table->columnsInUse = 3;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(count, 0.0, length, "Distance", "m", 1);
    vars[1].Setup(count, -hScale_, hScale_, "H", "m", 2);
    vars[2].Setup(count, -hScale_, hScale_, "H", " ", 2);
    char note[160];
    std::snprintf(note, sizeof note, "Fractal: hScal=%f, H=%f ", hScale_, H);
    table->titles[0] = note;
    table->titleCount = 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand_Fract_MR::QZ_Rand_Fract_MR(double H, double lDim_, double mean_, double variance_)
    : QZ_Rand_Fract(0.0, H, -1.0), lDim(lDim_) {
    mean = mean_;
    variance = variance_;
    sCut = mean - 10.0 * variance;
    lCut = mean + 10.0 * variance;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "Fractal_MR: [mean=%.4f, variance=%.2f l_dim=%.2f, Hurst=%5.2f]",
                  mean, variance, lDim, H);
    description = buffer;
}

int QZ_Rand_Fract_MR::Generate(double* out, int n) {
    if (n <= 0)
        return 1;
    const double dk = 2.0 * kPi / n;
    const double e = 2.0 * hurst + 1.0;
    const double jitter = 0.005 * dk;
    for (int i = 0; i < n; ++i) {
        const double x = 0.1 * (i + 0.5);
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            // The half-step offset keeps k above 0, where k^-e would be infinite.
            const double k = (j + 0.5) * dk;
            const double delta = RandUniform(-jitter, jitter);
            const double phi = RandUniform(0.0, 2.0 * kPi);
            const double amplitude = std::sqrt(dk * 1e-4 * std::pow(k, -e));
            sum += amplitude * std::cos((k + delta) * x + phi);
        }
        out[i] = 2.0 * sum;
    }
    const SimpleStatistics stats = ComputeSimpleStats(out, n);
    // Any constant scale on the sum, such as 1e-4 or 2, cancels here. Subtracting from the mean
    // mirrors the series about it without changing its variance. The series needs some spread, as
    // its variance is a divisor.
    const double factor = std::sqrt(variance) / std::sqrt(stats.variance);
    for (int i = 0; i < n; ++i)
        out[i] = (stats.mean - out[i]) * factor + mean;
    return 1;
}

// ---------------------------------------------------------------------------------------------

QZ_Rand* CreateRandFromSpec(const char* spec) {
    if (!spec)
        return nullptr;
    const std::string name = ScanStringAfterKey(spec, "fun=", "uniform");
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    auto value = [spec](const char* key, float fallback) -> double {
        return ScanFloatAfterKey(spec, key, fallback);
    };
    // The parts leave out the first letter, so its case does not matter. A name holding several
    // parts takes the first branch that matches.
    if (has("ract")) {
        const double H = value("urst=", 0.4f);
        if (has("_BM"))
            return new QZ_Rand_Fract_BM(H, value("h_scale=", 1.0f), value("l_dim=", 1.0f));
        if (has("_MR"))
            return new QZ_Rand_Fract_MR(H, value("l_dim=", 1.0f), value("mean=", 0.5f),
                                        value("variance=", 0.2f));
        // A short_cut at or above long_cut is not refused: short_cut=2 with the default long_cut
        // gives an upper limit of 2e6.
        return new QZ_Rand_Fract(value("short_cut=", 0.001f), H, value("long_cut=", 1.0f));
    }
    if (has("ormal") || has("aus"))
        return new QZ_Rand_Norm(value("mean=", 0.0f), value("riance=", 1.0f));
    if (has("xpon"))
        return new QZ_Rand_Expon(value("amda=", 1.0f));
    if (has("niform"))
        return new QZ_Rand_Uni(value("min=", 0.0f), value("max=", 1.0f));
    return nullptr;
}
