/*
 * Builds vertical, radial and transverse synthetic seismograms as weighted sums of Green's
 * functions, for a plain response, a force, a double couple or a moment tensor. The public
 * Synthesize calls fix the source kind, coefficients and scale, then Synthesize takes the Green's
 * functions from a record in memory or from a set file. MakeSeries sums, convolves and filters
 * them, and the result goes to the caller's set, else the target record, else three SAC files. The
 * source time function, filter and rupture settings are state of the model, so they must be in
 * place before a synthesis. The free functions supply tensors, coefficients, source time functions
 * and angles.
 */
#include "ae/source_model.h"

#include "core/crand.h"
#include "core/signal.h"
#include "core/vector3d.h"
#include "formats/sac.h"
#include "formats/sac_set.h"
#include "wave/iir_filter.h"
#include "wave/station.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kFileScale = 1e7; // synthetic SAC samples are written x 1e7
// A SAC set stores physical values x 1e6: with this factor a set written back holds the samples as
// they are.
constexpr double kSetDescale = 1e-6;

// The source depth of a set name: the number after "hs", in hundredths.
float DepthFromSetName(const std::string& name) {
    // The first "hs" counts, and atof stops at the first character that is not part of a number:
    // "hs1250_a" gives 12.5. A name without "hs" gives depth 0.
    const std::size_t at = name.find("hs");
    if (at == std::string::npos)
        return 0.0f;
    return static_cast<float>(std::atof(name.c_str() + at + 2) * 0.01);
}

// A zero factor counts as 1, because FillTarget divides by the result.
double Descale(const QZ_WaveTrace& t) {
    return t.GetDescale() != 0.0 ? t.GetDescale() : 1.0;
}

// This order is also the component order within each group of three Green's functions and
// coefficients, so the index c serves both.
const char kComponentLetters[3] = {'Z', 'R', 'T'};

// The component fields of synthetic c (0 Z, 1 R, 2 T) at the azimuth.
void SetComponent(SacHeader& h, int c, float azimuth) {
    h.cmpinc = c == 0 ? 0.0f : 90.0f;
    // The transverse component points 90 degrees clockwise of the radial one. At azimuth 300 the
    // sum 390 wraps to 30; exactly 360 is left as it is.
    float cmpaz = c == 0 ? 0.0f : c == 1 ? azimuth : azimuth + 90.0f;
    if (cmpaz > 360.0f)
        cmpaz -= 360.0f;
    h.cmpaz = cmpaz;
    char name[4] = {'B', 'H', kComponentLetters[c], 0};
    SetSacFieldText(h.kcmpnm, name);
}

} // namespace

// Hands out the current number and steps on, going from 9999 back to 0 so that a number always
// fits the four digits of the station code in WriteFiles. Codes therefore repeat after 10000
// calls.
int SyntheticStationNumbers::Take() {
    const int n = next_;
    next_ = next_ >= 9999 ? 0 : next_ + 1;
    return n;
}

// The counter is a function static, so all models draw from one sequence and their station codes
// do not restart with each model.
SyntheticStationNumbers& SharedSyntheticStationNumbers() {
    static SyntheticStationNumbers numbers;
    return numbers;
}

// ---- Free functions ----

void MomentTensorFromSource(double iso, double clvd, double strike, double dip, double rake, double m[3][3]) {
    // The isotropic part fills the diagonal; 0.8164966 is the square root of 2/3, so its squares
    // sum to 2 iso². The other two parts are scaled to match: for iso and clvd within -1 to 1 the
    // squares of all nine elements sum to 2, the size of a unit double couple. With iso 0.6 and
    // clvd 0.5 the parts give 0.72, 0.96 for the double couple and 0.32.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = i == j ? iso * 0.8164966 : 0.0;
    const double rest = 1.0 - iso * iso;
    // With iso at 1 or -1 nothing is left for the other parts, and the square root below would
    // otherwise meet a negative number for larger values.
    if (rest > 0.0) {
        const double l = std::sqrt(rest);
        const double fs = strike * kDeg, d = dip * kDeg, r = rake * kDeg;
        const double sd = std::sin(d), cd = std::cos(d), s2d = std::sin(2 * d), c2d = std::cos(2 * d);
        const double sr = std::sin(r), cr = std::cos(r);
        const double sf = std::sin(fs), cf = std::cos(fs);
        const double o = std::sqrt(std::max(0.0, 1.0 - clvd * clvd)) * l;
        // Only the upper triangle is added to from here on. The signs hold for x north, y east and
        // z down, with strike clockwise from north.
        m[0][0] += -o * (sd * cr * std::sin(2 * fs) + s2d * sr * sf * sf);
        m[0][1] += o * (sd * cr * std::cos(2 * fs) + 0.5 * s2d * sr * std::sin(2 * fs));
        m[0][2] += -o * (cd * cr * cf + c2d * sr * sf);
        m[1][1] += o * (sd * cr * std::sin(2 * fs) - s2d * sr * cf * cf);
        m[1][2] += o * (c2d * sr * cf - cd * cr * sf);
        m[2][2] += o * s2d * sr;
        if (std::fabs(clvd) > 0.0001) {
            const double w = clvd * l / std::sqrt(3.0);
            // n is the fault normal, s the slip direction and b = n x s the null axis. The pattern
            // 2bb - nn - ss has no trace and is orthogonal to the double couple, so it adds
            // neither volume change nor overlap. Its squares sum to 6, which the division by
            // sqrt(3) in w brings to 2.
            const double n[3] = {-sd * sf, sd * cf, -cd};
            const double s[3] = {cr * cf + sr * cd * sf, cr * sf - sr * cd * cf, -sr * sd};
            const double b[3] = {n[1] * s[2] - n[2] * s[1], n[2] * s[0] - n[0] * s[2],
                                 n[0] * s[1] - n[1] * s[0]};
            for (int i = 0; i < 3; ++i)
                for (int j = i; j < 3; ++j)
                    m[i][j] += w * (2 * b[i] * b[j] - n[i] * n[j] - s[i] * s[j]);
        }
    }
    // The lower triangle is copied last, once the upper one is final; Radiation sums over all nine
    // elements and needs both halves.
    m[1][0] = m[0][1];
    m[2][0] = m[0][2];
    m[2][1] = m[1][2];
}

// Weights for four groups of Green's functions, each in the order Z, R, T, as MakeSeries reads
// them with index 3 * group + component. Z and R share a weight. The first and last groups have no
// transverse part, hence the zeros at 2 and 11. A purely isotropic tensor with diagonal d gives d
// at 9 and 10 and 0 elsewhere.
void TensorCoefficients(double azimuth, const double m[3][3], double c[12]) {
    const double a = azimuth * kDeg;
    const double ca = std::cos(a), sa = std::sin(a), c2a = std::cos(2 * a), s2a = std::sin(2 * a);
    c[0] = c[1] = (2 * m[2][2] - m[0][0] - m[1][1]) / 6.0;
    c[2] = 0.0;
    c[3] = c[4] = -ca * m[0][2] - sa * m[1][2];
    c[5] = -sa * m[0][2] + ca * m[1][2];
    c[6] = c[7] = -0.5 * (m[0][0] - m[1][1]) * c2a - m[0][1] * s2a;
    c[8] = -0.5 * (m[0][0] - m[1][1]) * s2a + m[0][1] * c2a;
    c[9] = c[10] = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
    c[11] = 0.0;
}

// Causal convolution cut to the length of the series, without a factor dt: a filter whose samples
// sum to 1 keeps the level. Filter {0.5, 0.5} turns {2, 4} into {1, 3}.
void ConvolveInPlace(const double* filter, int m, double* series, int n) {
    if (!filter || !series || m <= 0 || n <= 0)
        return;
    // From the end, so that every sum still reads the unconvolved earlier samples.
    for (int k = n - 1; k >= 0; --k) {
        double sum = 0.0;
        // Stops the sum at the first sample, so the series counts as zero before its start.
        const int top = std::min(m - 1, k);
        for (int j = 0; j <= top; ++j)
            sum += filter[j] * series[k - j];
        series[k] = sum;
    }
}

namespace {

void WriteStfFile(const std::string& path, const std::vector<double>& s, double dt) {
    SacHeader h = InitSacHeader(static_cast<float>(dt), static_cast<int>(s.size()), 0.0f);
    SetSacFieldText(h.kcmpnm, "s.time");
    WriteSacFromDoubles(path, h, s.data(), 1.0f);
}

} // namespace

// The convolution of two boxcars of lengths first and second, in samples, with unit sum. Lengths 2
// and 3 give five samples with step 1/6: 0, 1/6, 2/6, 2/6, 1/6. Each length is at least one
// sample, so very short durations give {0, 1}, which delays a convolved series by one sample.
std::vector<double> MakeTrapezoidStf(double first, double second, double dt, const std::string* path) {
    int k1 = std::max(1, RoundToInt(first / dt));
    int k2 = std::max(1, RoundToInt(second / dt));
    // The shorter length is the ramp and the longer one sets the plateau, so the caller may give
    // them in either order.
    if (k1 > k2)
        std::swap(k1, k2);
    const int length = k1 + k2;
    std::vector<double> s(static_cast<std::size_t>(length), 0.0);
    const double step = 1.0 / (static_cast<double>(k1) * k2);
    for (int i = 1; i <= k1; ++i) {
        // Both ramps are filled from the two ends at once. They meet at the same sample when the
        // lengths are equal, and the plateau loop then does nothing.
        s[i] = s[i - 1] + step;
        s[length - i] = s[i];
    }
    for (int i = k1 + 1; i <= k2 - 1; ++i)
        s[i] = s[i - 1];
    if (path)
        WriteStfFile(*path, s, dt);
    return s;
}

// The duration grows tenfold for every two magnitude units: Mw 5 gives 1 and Mw 7 gives 10. The
// rise is half of it below Mw 5 and a quarter from there on.
float DurationFromMagnitude(float Mw, float* rise, float dt) {
    float T = static_cast<float>(std::pow(10.0, (Mw - 5.0) * 0.5));
    float r = Mw < 5.0f ? T * 0.5f : T * 0.25f;
    if (dt > 0.0f) {
        // Rounded up to whole samples, so neither value falls to zero: Mw 4 with dt 0.1 gives a
        // duration of 0.4 instead of 0.316 and a rise of 0.2.
        T = std::ceil(T / dt) * dt;
        r = std::ceil(r / dt) * dt;
    }
    if (rise)
        *rise = r;
    return T;
}

std::vector<double> MakeRandomStf(float& duration, float dt, int spikes, const std::string* path) {
    // The caller's duration is raised in place to leave five samples per spike on average: 10
    // spikes at dt 0.01 need at least 0.5.
    duration = std::max(duration, spikes * dt * 5.0f);
    const int n = dt > 0.0f ? static_cast<int>(duration / dt) : 0;
    std::vector<double> s(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (spikes > 0 && n > 0) {
        std::vector<double> times(static_cast<std::size_t>(spikes)),
            heights(static_cast<std::size_t>(spikes));
        SeedRandom();
        FillRandUniformD(0.0, duration, times.data(), spikes);
        FillRandUniformD(0.0, duration, heights.data(), spikes);
        std::sort(times.begin(), times.end());
        for (int k = 0; k < spikes; ++k) {
            const int i = static_cast<int>(std::floor(times[k] / dt));
            // Heights run from one to two durations, so no spike is more than about twice another.
            // Spikes that fall in the same sample replace each other rather than add up, and the
            // division by the sum below brings the total to 1 whatever their number.
            if (i >= 0 && i < n)
                s[i] = duration + heights[k];
        }
        double sum = 0.0;
        for (double v : s)
            sum += v;
        if (sum != 0.0)
            for (double& v : s)
                v /= sum;
    }
    if (path)
        WriteStfFile(*path, s, dt);
    return s;
}

void SphericalAzimuths(double lat1, double lon1, double lat2, double lon2, double* azimuth,
                       double* complement, double* third) {
    // All angles are in radians. From latitude 0, longitude 0 to latitude 0, longitude pi/2 the
    // tail is 0, so the azimuth is pi/2, the complement 0 and the third angle -pi/2.
    const double tail = std::cos(lat1) * std::tan(lat2) - std::sin(lat1) * std::cos(lon2 - lon1);
    if (azimuth)
        *azimuth = std::atan2(std::sin(lon2 - lon1), tail);
    if (complement) {
        // The cosine of the angular distance, so its arcsine is pi/2 minus that distance. Rounding
        // can push it just past 1 for coinciding points, where asin would give NaN without the
        // clamp.
        const double v =
            std::cos(lon1 - lon2) * std::cos(lat2) * std::cos(lat1) + std::sin(lat2) * std::sin(lat1);
        *complement = std::asin(std::clamp(v, -1.0, 1.0));
    }
    if (third)
        *third = std::atan2(std::sin(lon1 - lon2), tail);
}

void SlipAngles(double a, double b, double c, double* p, double* q, double* p2, double* q2) {
    // Angles are in radians. The second pair follows from the first: q2 is the complement of q and
    // p2 is p turned by pi, so p2 lies between 0 and 2 pi. With a, b and c all 0, q is 0, p is
    // pi/2, q2 is pi/2 and p2 is 3 pi/2.
    const double qq = std::asin(std::clamp(std::sin(c) * std::cos(b), -1.0, 1.0));
    const double pp = std::atan2(std::sin(b) * std::sin(a) * std::sin(c) + std::cos(a) * std::cos(c),
                                 std::sin(a) * std::cos(c) - std::sin(b) * std::cos(a) * std::sin(c));
    if (q)
        *q = qq;
    if (p)
        *p = pp;
    if (q2)
        *q2 = std::numbers::pi / 2 - qq;
    if (p2)
        *p2 = pp + std::numbers::pi;
}

// ---- The model ----

QZ_SourceModel::QZ_SourceModel() {
    // Taken once from the initial vs; a later change of vs does not carry over to vr.
    vr = 0.8f * vs;
}

// Uses the filterOrder in force at the call, and dt has to be the interval of the Green's
// functions, since a synthesis does not design the filter again. A failed design, or one with more
// than ten sections of three coefficients, sets the count to 0, and MakeSeries then skips
// filtering even with filterFlag set.
void QZ_SourceModel::SetBandPass(float f1, float f2, float dt) {
    int sections = 0;
    if (DesignIirFilter(filterOrder, "BP", "BU", 1.0, 1.0, f1, f2, dt, filterNumerator_, filterDenominator_,
                        &sections) == 1 &&
        sections > 0 && 3 * sections <= 30)
        filterSections_ = sections;
    else
        filterSections_ = 0;
}

// The pointer returned belongs to the model and holds only until the function is next set or
// loaded. The header is rebuilt with it because its npts also limits the convolution in
// MakeSeries.
const double* QZ_SourceModel::SetTrapezoid(float first, float second, double dt) {
    stf_ = MakeTrapezoidStf(first, second, dt);
    stfHeader_ = InitSacHeader(static_cast<float>(dt), static_cast<int>(stf_.size()), 0.0f);
    return stf_.data();
}

const double* QZ_SourceModel::LoadSourceTimeFunction(const std::string& path) {
    SacHeader h{};
    SacDoubleBuffer samples = ReadSacAsDoubles(path, h);
    if (!samples || h.npts <= 0) {
        // No function rather than a header that still counts the samples of one.
        stf_.clear();
        stfHeader_ = SacHeader{};
        return nullptr;
    }
    // The samples are taken without resampling or normalising, so the file needs the sampling
    // interval of the Green's functions, and the sum of its samples scales the synthetics.
    stf_.assign(samples.get(), samples.get() + h.npts);
    stfHeader_ = h;
    return stf_.data();
}

// Durations before any rupture effect; MakeSeries shortens or stretches them for the azimuth of
// the station.
void QZ_SourceModel::SetDirectivityDurations(double first, double second) {
    firstDuration_ = first;
    secondDuration_ = second;
}

// phi is the azimuth minus the strike. The values equal those of TensorCoefficients for the
// matching unit tensor, with the last group zero as a double couple has no volume change. A
// vertical strike-slip fault (dip 90, rake 0) at phi 45 gives -1 at 6 and 7 and 0 at 8.
void QZ_SourceModel::SetDoubleCoupleCoefficients(double phi, double dip_, double rake_) {
    const double f = phi * kDeg, d = dip_ * kDeg, r = rake_ * kDeg;
    const double sr = std::sin(r), cr = std::cos(r), sd = std::sin(d), cd = std::cos(d);
    const double s2d = std::sin(2 * d), c2d = std::cos(2 * d);
    const double sf = std::sin(f), cf = std::cos(f), s2f = std::sin(2 * f), c2f = std::cos(2 * f);
    std::fill(std::begin(coefficients_), std::end(coefficients_), 0.0);
    coefficients_[0] = coefficients_[1] = 0.5 * sr * s2d;
    coefficients_[3] = coefficients_[4] = cr * cd * cf - sr * c2d * sf;
    coefficients_[5] = sr * c2d * cf + cr * cd * sf;
    coefficients_[6] = coefficients_[7] = -sd * cr * s2f - 0.5 * sr * s2d * c2f;
    coefficients_[8] = sd * cr * c2f - 0.5 * sr * s2d * s2f;
}

// A force needs two groups only, the vertical and the horizontal force. A plunge of 90 leaves -1
// at 0 and 1 and practically nothing in the second group.
void QZ_SourceModel::SetForceCoefficients(double phi, double plunge) {
    const double f = phi * kDeg, p = plunge * kDeg;
    std::fill(std::begin(coefficients_), std::end(coefficients_), 0.0);
    coefficients_[0] = coefficients_[1] = -std::sin(p);
    coefficients_[3] = coefficients_[4] = std::cos(p) * std::cos(f);
    coefficients_[5] = std::cos(p) * std::sin(f);
}

void QZ_SourceModel::SetTensorCoefficients(double azimuth, const double tensor[3][3]) {
    TensorCoefficients(azimuth, tensor, coefficients_);
}

// Projects the tensor on the ray direction n and a polarisation v: along the ray for kind 1,
// towards growing takeoff angle for 2, towards growing azimuth for 3. The takeoff angle is
// measured from the positive z axis. A unit isotropic tensor gives 1 for kind 1 and 0 for the
// other two.
double QZ_SourceModel::Radiation(const double m[3][3], double takeoff, double azimuth, int kind) {
    const double i = takeoff * kDeg, f = azimuth * kDeg;
    const double n[3] = {std::sin(i) * std::cos(f), std::sin(i) * std::sin(f), std::cos(i)};
    double v[3];
    switch (kind) {
    case 1:
        std::copy(n, n + 3, v);
        break;
    case 2:
        v[0] = std::cos(i) * std::cos(f);
        v[1] = std::cos(i) * std::sin(f);
        v[2] = -std::sin(i);
        break;
    case 3:
        v[0] = -std::sin(f);
        v[1] = std::cos(f);
        v[2] = 0.0;
        break;
    default:
        return 0.0;
    }
    double sum = 0.0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            sum += m[a][b] * n[a] * v[b];
    return sum;
}

// One Z, R, T triple for each tensor element in the order xx, xy, xz, yy, yz, zz. Summed with the
// elements as weights they equal the sum made with TensorCoefficients; an off-diagonal element
// enters once, its mirror being included. The input order is that of the Green's functions, and
// g[2] is not read.
void QZ_SourceModel::TensorElementSeismograms(double azimuth, int n, const double* const g[11],
                                              double* const out[18]) {
    const double a = azimuth * kDeg;
    const double ca = std::cos(a), sa = std::sin(a), c2a = std::cos(2 * a), s2a = std::sin(2 * a);
    const double *ZDD = g[0], *RDD = g[1], *ZDS = g[3], *RDS = g[4], *TDS = g[5], *ZSS = g[6], *RSS = g[7],
                 *TSS = g[8], *ZEX = g[9], *REX = g[10];
    for (int k = 0; k < n; ++k) {
        out[0][k] = ZEX[k] / 3 - ZDD[k] / 6 - c2a * ZSS[k] / 2;
        out[1][k] = REX[k] / 3 - RDD[k] / 6 - c2a * RSS[k] / 2;
        out[2][k] = -s2a * TSS[k] / 2;
        out[3][k] = -s2a * ZSS[k];
        out[4][k] = -s2a * RSS[k];
        out[5][k] = c2a * TSS[k];
        out[6][k] = -ca * ZDS[k];
        out[7][k] = -ca * RDS[k];
        out[8][k] = -sa * TDS[k];
        out[9][k] = ZEX[k] / 3 - ZDD[k] / 6 + c2a * ZSS[k] / 2;
        out[10][k] = REX[k] / 3 - RDD[k] / 6 + c2a * RSS[k] / 2;
        out[11][k] = s2a * TSS[k] / 2;
        out[12][k] = -sa * ZDS[k];
        out[13][k] = -sa * RDS[k];
        out[14][k] = ca * TDS[k];
        out[15][k] = (ZEX[k] + ZDD[k]) / 3;
        out[16][k] = (REX[k] + RDD[k]) / 3;
        out[17][k] = 0.0;
    }
}

// Kind 1 uses the first three Green's functions with the scale alone, so coefficients left from an
// earlier call have no effect.
int QZ_SourceModel::SynthesizeResponse(float azimuth, float amplitude, QZ_WaveData* set) {
    sourceKind_ = 1;
    scale_ = amplitude * 1e-20;
    return Synthesize(azimuth, set);
}

int QZ_SourceModel::SynthesizeForce(float azimuth, float amplitude, float forceAzimuth, float forcePlunge,
                                    QZ_WaveData* set) {
    sourceKind_ = 2;
    SetForceCoefficients(azimuth - forceAzimuth, forcePlunge);
    scale_ = amplitude * 1e-15;
    return Synthesize(azimuth, set);
}

int QZ_SourceModel::SynthesizeDoubleCouple(float azimuth, float Mw, float strike_, float dip_, float rake_,
                                           QZ_WaveData* set) {
    // The angles passed here shape only the coefficients. The rupture effect in MakeSeries reads
    // the members strike and dip, which have to be set separately.
    sourceKind_ = 3;
    SetDoubleCoupleCoefficients(azimuth - strike_, dip_, rake_);
    // The moment in dyne cm is 10^(1.5 Mw + 16.1), expressed here in units of 1e20: Mw 5 gives
    // 10^3.6, about 3981.
    scale_ = std::pow(10.0, 1.5 * Mw + 16.1 - 20.0);
    return Synthesize(azimuth, set);
}

int QZ_SourceModel::SynthesizeMomentTensor(float azimuth, float Mw, const double tensor[3][3],
                                           QZ_WaveData* set) {
    sourceKind_ = 4;
    SetTensorCoefficients(azimuth, tensor);
    scale_ = std::pow(10.0, 1.5 * Mw + 16.1 - 20.0);
    return Synthesize(azimuth, set);
}

int QZ_SourceModel::Synthesize(float azimuth, QZ_WaveData* set) {
    if (greenSet)
        return SynthesizeFromGreens(azimuth, TracesOfRecord(*greenSet), set);
    // The set's arrays keep the file's order of entries (the record form groups them by station).
    QZ_WaveDataSAC_Ex greens;
    if (greens.ReadSacSetFile(greenFolder + greenSetName + ".sacs") <= 0)
        return 0;
    // Holds pointers into greens, which therefore has to live until SynthesizeFromGreens returns.
    GreenTraces g;
    for (int k = 0; k < greens.GetEntryCount(); ++k) {
        const std::vector<float>& x = greens.GetEntrySamples(k);
        g.headers.push_back(&greens.GetEntryHeader(k));
        // An empty entry becomes null, which MakeSeries rejects if the source kind needs that
        // entry.
        g.samples.push_back(x.empty() ? nullptr : x.data());
        g.counts.push_back(static_cast<int>(x.size()));
    }
    return SynthesizeFromGreens(azimuth, g, set);
}

QZ_SourceModel::GreenTraces QZ_SourceModel::TracesOfRecord(const QZ_WaveData& greens) {
    GreenTraces g;
    for (int k = 0; k < greens.GetTraceCount(); ++k) {
        const QZ_WaveTrace* t = greens.GetTrace(k);
        g.headers.push_back(t->GetSacHeader());
        g.samples.push_back(t->GetSamples());
        g.counts.push_back(t->GetSampleCount());
    }
    return g;
}

int QZ_SourceModel::SynthesizeFromGreens(float azimuth, const GreenTraces& greens, QZ_WaveData* set) {
    std::vector<double> series[3];
    double dt = 0.0;
    if (!MakeSeries(azimuth, greens, series, dt))
        return 0;
    // Arrival times and begin time come from the last Green's function used, number 8 for a double
    // couple. MakeSeries has already checked that it exists, so this must stay after it.
    const SacHeader& last = *greens.headers[3 * sourceKind_ - 1];
    if (set)
        return AppendToSet(azimuth, last, series, dt, *set);
    if (targetRecord)
        return FillTarget(last, series, dt);
    return WriteFiles(azimuth, last, series, dt);
}

bool QZ_SourceModel::MakeSeries(float azimuth, const GreenTraces& greens, std::vector<double> (&series)[3],
                                double& dt) const {
    // Three, six, nine or twelve traces for kinds 1 to 4. Further ones are ignored; fewer, or any
    // of unequal length, end the synthesis.
    const int used = 3 * sourceKind_;
    if (sourceKind_ < 1 || sourceKind_ > 4 || static_cast<int>(greens.headers.size()) < used)
        return false;
    const int n = greens.counts[0];
    for (int k = 0; k < used; ++k)
        if (!greens.headers[k] || greens.counts[k] != n || !greens.samples[k])
            return false;
    dt = greens.headers[0]->delta;
    if (n <= 0 || !(dt > 0.0))
        return false;

    // The samples as the set stores them: the Green's functions' own units.
    for (auto& s : series)
        s.assign(static_cast<std::size_t>(n), 0.0);
    for (int g = 0; g < sourceKind_; ++g)
        for (int c = 0; c < 3; ++c) {
            const int k = 3 * g + c;
            double weight = scale_;
            if (sourceKind_ > 1)
                weight *= coefficients_[k];
            const float* x = greens.samples[k];
            for (int i = 0; i < n; ++i)
                series[c][i] += weight * x[i];
        }

    // The mechanism must be known to place the rupture on the fault.
    if (ruptureDirection > -0.5f && strike > -998.0f && dip > -998.0f) {
        const double phi = (azimuth - strike) * kDeg, theta = ruptureDirection * kDeg, delta = dip * kDeg;
        // The rupture velocity along the horizontal direction to the station. For a station
        // straight ahead along the strike A is vr; with vr at 0.8 vs the S durations shrink to 0.2
        // of their value, and behind the fault they grow to 1.8.
        const double A =
            vr * (std::cos(phi) * std::cos(theta) - std::cos(delta) * std::sin(phi) * std::sin(theta));
        const double fp = 1.0 - A / vp, fs = 1.0 - A / vs;
        const std::vector<double> p = MakeTrapezoidStf(fp * firstDuration_, fp * secondDuration_, dt);
        const std::vector<double> s = MakeTrapezoidStf(fs * firstDuration_, fs * secondDuration_, dt);
        // The vertical component takes the P durations, the radial and transverse ones the S
        // durations.
        ConvolveInPlace(p.data(), static_cast<int>(p.size()), series[0].data(), n);
        ConvolveInPlace(s.data(), static_cast<int>(s.size()), series[1].data(), n);
        ConvolveInPlace(s.data(), static_cast<int>(s.size()), series[2].data(), n);
    }

    // The smaller of the two counts, so that a header and samples that disagree cannot lead to a
    // read past the end.
    const int stfCount = std::min<int>(stfHeader_.npts, static_cast<int>(stf_.size()));
    for (auto& s : series) {
        if (stfCount > 0)
            ConvolveInPlace(stf_.data(), stfCount, s.data(), n);
        if (outputKind == -1)
            CumulativeIntegral(s.data(), n, dt);
        else if (outputKind == 1)
            Differentiate(s.data(), n, dt);
        if (filterFlag && filterSections_ > 0)
            ApplyIirFilterDouble(s.data(), n, 0, filterNumerator_, filterDenominator_, filterSections_);
    }
    return true;
}

void QZ_SourceModel::SetSourceFields(SacHeader& h, const SacHeader& g, float azimuth, int idep) const {
    h.t1 = g.t1;
    SetSacFieldText(h.kt1, "tp");
    h.t2 = g.t2;
    SetSacFieldText(h.kt2, "ts");
    h.az = azimuth;
    h.idep = idep;
    h.evdp = DepthFromSetName(greenSetName);
    h.evel = 0.0f;
    if (station) {
        h.dist = station->distance;
        h.stlo = station->longitude;
        h.stla = station->latitude;
        h.stel = station->elevation;
        SetSacFieldText(h.knetwk, station->NET);
        SetSacFieldText(h.kstnm, station->CODE);
    } else {
        // Only the distance is taken over here; without a station, WriteFiles fills in the
        // coordinates and codes itself.
        h.dist = g.dist;
    }
}

int QZ_SourceModel::WriteFiles(float azimuth, const SacHeader& g, const std::vector<double> (&series)[3],
                               double dt) {
    const int n = static_cast<int>(series[0].size());
    SacHeader h = InitSacHeader(static_cast<float>(dt), n, 0.0f);
    if (referenceRecord) {
        const QZ_WaveTrace* r = referenceRecord->GetTrace(referenceRecord->GetSelectedIndex());
        if (r && r->GetSacHeader()) {
            // The reference header supplies the fields not set below. The copy has to come before
            // them, or it would bring back its own timing, depth and distance.
            h = *r->GetSacHeader();
            h.delta = static_cast<float>(dt);
            h.npts = n;
        }
    }
    h.delta = g.delta;
    h.b = g.b;
    h.e = g.e;
    SetSourceFields(h, g, azimuth, outputKind + 6);
    h.stdp = 0.0f;
    if (!station) {
        h.stlo = 105.0f;
        h.stla = 30.0f;
        h.stel = 0.0f;
        SetSacFieldText(h.knetwk, "GT");
        char code[8];
        // One number per call, so the three components share a station code.
        std::snprintf(code, sizeof code, "%04d", SharedSyntheticStationNumbers().Take());
        SetSacFieldText(h.kstnm, code);
    }
    h.npts = n; // the length of the series written
    const bool userStf = stfHeader_.npts > 0 && !stf_.empty();
    int written = 0;
    for (int c = 0; c < 3; ++c) {
        SetComponent(h, c, azimuth);
        // The names end in "_Z.sac" with a source time function set and in "_i_Z.sac" without one,
        // so the two results do not overwrite each other.
        const std::string path =
            outputFolder + outputName + (userStf ? "_" : "_i_") + kComponentLetters[c] + ".sac";
        if (WriteSacFromDoubles(path, h, series[c].data(), static_cast<float>(kFileScale)) == 0)
            ++written;
    }
    // Success means all three files; those written before a failure stay on disk.
    return written == 3 ? 3 : 0;
}

int QZ_SourceModel::FillTarget(const SacHeader& g, const std::vector<double> (&series)[3], double dt) {
    if (!referenceRecord)
        return 0;
    const int s = referenceRecord->GetSelectedIndex();
    // The target holds R, T, Z from the selected index on, the order AppendToSet creates, while
    // series runs Z, R, T.
    QZ_WaveTrace* traces[3] = {targetRecord->GetTrace(s + 2), targetRecord->GetTrace(s),
                               targetRecord->GetTrace(s + 1)};
    for (QZ_WaveTrace* t : traces)
        if (!t)
            return 0;
    const int n = static_cast<int>(series[0].size());
    const double gb = g.b;
    // All three are lengthened before any sample is written, since a resize may move the samples.
    for (QZ_WaveTrace* t : traces)
        if (t->GetSampleCount() < n && !t->Resize(n))
            return 0;
    for (int c = 0; c < 3; ++c) {
        QZ_WaveTrace& t = *traces[c];
        const SacHeader* h = t.GetSacHeader();
        const double hb = h ? h->b : 0.0;
        const int hn = h ? h->npts : t.GetSampleCount();
        // Lines up the two begin times: b 2 against 0.5 at dt 0.5 starts writing at sample 3.
        // Samples falling outside the trace are dropped, and those it does not reach keep their
        // old values.
        const long long offset = static_cast<long long>((gb - hb) / dt);
        // For a trace with factor 1e-6 this is 1e7, the scale AppendToSet uses, so both ways give
        // the same physical values.
        const double factor = 10.0 / Descale(t);
        float* out = t.GetSamples();
        const int count = std::min(n, hn);
        for (int i = 0; i < count; ++i) {
            const long long at = offset + i;
            if (at >= 0 && at < t.GetSampleCount())
                out[at] = static_cast<float>(factor * series[c][i]);
        }
        t.UpdateRange(false);
    }
    return 3;
}

int QZ_SourceModel::AppendToSet(float azimuth, const SacHeader& g, const std::vector<double> (&series)[3],
                                double dt, QZ_WaveData& set) const {
    // Room for all three is checked first, so a nearly full set does not end up with only part of
    // the components.
    if (set.GetTraceCount() + 3 > kMaxTraces)
        return 0;
    const int n = static_cast<int>(series[0].size());
    const int shift = static_cast<int>(g.b / dt);
    // The traces start at time zero instead of b. With b 2, dt 0.5 and 100 samples they have 104,
    // the first four zero; with b -1 they have 98 and the first two samples of the series are left
    // out.
    const int npts = std::max(0, static_cast<int>(n + g.b / dt));
    SacHeader h = InitSacHeader(static_cast<float>(dt), npts, 0.0f);
    h.e = g.e;
    SetSourceFields(h, g, azimuth, outputKind + 7);
    if (station)
        h.stdp = 0.0f;
    // R, T, Z in list order: Z lands at count + 2, R at count, T at count + 1.
    for (int c : {1, 2, 0}) {
        SetComponent(h, c, azimuth);
        auto t = std::make_unique<QZ_WaveTrace>(npts);
        t->SetSampleInterval(dt);
        t->SetDescale(kSetDescale);
        std::snprintf(t->GetHeader().CHANNEL_NAME, sizeof t->GetHeader().CHANNEL_NAME, "BH%c",
                      kComponentLetters[c]);
        float* out = t->GetSamples();
        for (int j = 0; j < npts && out; ++j) {
            const int i = j - shift;
            out[j] = i >= 0 && i < n ? static_cast<float>(series[c][i] * kFileScale) : 0.0f;
        }
        t->SetSacHeader(h);
        t->UpdateRange(false);
        if (!set.AddTrace(std::move(t)))
            return 0;
    }
    return 3;
}
