#include "wave/butterworth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The designer's own constants: these decimal texts, not the full-precision values.
constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kTwoPi = 6.2831852;

void OrderPair(double* lo, double* hi) {
    if (*lo > *hi)
        std::swap(*lo, *hi);
}

void Tolerances(double ap, double as, double* pa, double* sa) {
    *pa = std::min(std::fabs(ap), std::fabs(as));
    *sa = std::max(std::fabs(ap), std::fabs(as));
    if (*pa == 0.0)
        *pa = 0.5;
    if (*sa == 0.0)
        *sa = 5.0;
}

// Order |ln(num)/ln(ratio)| rounded half up, at least 2; 0 when it would not fit the sections array
// (sectionsPerPair: 1 for low/high-pass, 2 for the band designs) or is not a number. Low- and high-pass
// designs stop at order 127 (64 sections), band designs at 64.
int OrderFor(double num, double ratio, int sectionsPerPair) {
    const double x = std::fabs(std::log(num) / std::log(ratio)) + 0.5;
    const double limit = sectionsPerPair == 1 ? 2.0 * kButterMaxSections - 1.0 : kButterMaxSections;
    if (!(x < limit + 1.0))
        return 0; // also catches NaN
    return std::max(2, static_cast<int>(x));
}

void PutSection(double* s, int j, double h0, double h1, double h2, double h3) {
    s[4 * j] = h0;
    s[4 * j + 1] = h1;
    s[4 * j + 2] = h2;
    s[4 * j + 3] = h3;
}

// Shared geometry of the band designs (wl < wh, both already times pi).
struct BandGeometry {
    double clh, op, ww, os, ratio;
};

BandGeometry BandOf(double wl, double wh, double ws) {
    BandGeometry b;
    b.clh = 1.0 / (std::cos(wl) * std::cos(wh));
    b.op = std::sin(wh - wl) * b.clh;
    b.ww = std::tan(wl) * std::tan(wh);
    b.os = std::fabs(std::tan(ws) - b.ww / std::tan(ws));
    b.ratio = b.op / b.os;
    return b;
}

// The pass edges ordered and times pi, the stop edge outside them. A pass edge at 0 or at Nyquist
// (or a stop edge between the pass edges) would make os infinite or zero and the sections NaN.
bool BandEdges(double edge1, double edge2, double edge3, double& wl, double& wh, BandGeometry& b) {
    double f1 = std::fabs(edge1), f2 = std::fabs(edge2);
    OrderPair(&f1, &f2);
    wl = kPi * f1;
    wh = kPi * f2;
    const double ws = kPi * std::fabs(edge3);
    if (wl == 0.0 || wh == wl || wh >= kHalfPi || ws == 0.0 || ws >= kHalfPi || (ws - wl) * (ws - wh) <= 0.0)
        return false;
    b = BandOf(wl, wh, ws);
    return true;
}

template <bool kRound>
void RunSection(const double* in, double* out, int n, const double* h, int direction, double scale) {
    const double h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    const int start = direction < 0 ? n - 1 : 0;
    const int step = direction < 0 ? -1 : 1;
    for (int i = 0, k = start; i < n; ++i, k += step) {
        const double x = in[k];
        const double y = x + h0 * x1 + h1 * x2 - h2 * y1 - h3 * y2;
        const double stored = y * scale;
        out[k] = kRound ? static_cast<double>(static_cast<float>(stored)) : stored;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

struct SectionState {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// G consecutive sections over one block, sample by sample: the sections' recursions are independent
// chains, so running a few side by side keeps the processor busy while each waits for its last output.
// The arithmetic of every section is exactly that of RunSection.
template <int G>
void RunGroup(double* buf, int m, int step, const double* h, SectionState* st, const double* scale) {
    double c[G][4];
    SectionState q[G];
    double k[G];
    for (int g = 0; g < G; ++g) {
        for (int i = 0; i < 4; ++i)
            c[g][i] = h[4 * g + i];
        q[g] = st[g];
        k[g] = scale[g];
    }
    double* p = step > 0 ? buf : buf + m - 1;
    for (int i = 0; i < m; ++i, p += step) {
        double v = *p;
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const double y =
                v + c[g][0] * q[g].x1 + c[g][1] * q[g].x2 - c[g][2] * q[g].y1 - c[g][3] * q[g].y2;
            q[g].x2 = q[g].x1;
            q[g].x1 = v;
            q[g].y2 = q[g].y1;
            q[g].y1 = y;
            v = y * k[g];
        }
        *p = v;
    }
    for (int g = 0; g < G; ++g)
        st[g] = q[g];
}

constexpr int kBlock = 2048;

// The whole cascade over a series in blocks, each section keeping its state from block to block:
// the same values as running each section over the whole series in turn, without a work array of n.
class CascadeRunner {
public:
    CascadeRunner(const double* sections, int count, double gain, bool spreadGain)
        : sections_(sections), count_(count), states_(static_cast<size_t>(count)),
          scales_(static_cast<size_t>(count), 1.0) {
        if (spreadGain && count > 0) {
            // Each section of a steep design amplifies by about 1/A, so their product reaches 1e40 and
            // more before the overall gain; an even share per section keeps every intermediate value
            // near the size of the signal.
            const double share = std::pow(std::fabs(gain), 1.0 / count);
            for (double& k : scales_)
                k = share;
            if (gain < 0.0)
                scales_[0] = -share;
        }
    }

    // One block buf[0..m-1], taken from the last sample to the first when direction < 0.
    void Run(double* buf, int m, int direction) {
        const int step = direction < 0 ? -1 : 1;
        int j = 0;
        while (j < count_) {
            const int left = count_ - j;
            const double* h = sections_ + 4 * j;
            if (left >= 4) {
                RunGroup<4>(buf, m, step, h, &states_[j], &scales_[j]);
                j += 4;
            } else if (left == 3) {
                RunGroup<3>(buf, m, step, h, &states_[j], &scales_[j]);
                j += 3;
            } else if (left == 2) {
                RunGroup<2>(buf, m, step, h, &states_[j], &scales_[j]);
                j += 2;
            } else {
                RunGroup<1>(buf, m, step, h, &states_[j], &scales_[j]);
                j += 1;
            }
        }
    }

private:
    const double* sections_;
    int count_;
    std::vector<SectionState> states_;
    std::vector<double> scales_;
};

// Runs the cascade from in (float or double samples) into out, block by block from the end the
// direction starts at. Every block of in is read before the same block of out is written, so in and
// out may be the same array. roundOut stores the output rounded to float precision.
template <typename In, typename Out>
void RunCascade(const In* in, Out* out, int n, const double* sections, int count, double gain, int direction,
                bool spreadGain, bool roundOut) {
    CascadeRunner runner(sections, count, gain, spreadGain);
    double buf[kBlock];
    for (int done = 0; done < n;) {
        const int m = std::min(kBlock, n - done);
        const int lo = direction < 0 ? n - done - m : done;
        for (int i = 0; i < m; ++i)
            buf[i] = static_cast<double>(in[lo + i]);
        runner.Run(buf, m, direction);
        for (int i = 0; i < m; ++i)
            out[lo + i] = roundOut ? static_cast<Out>(static_cast<float>(buf[i])) : static_cast<Out>(buf[i]);
        done += m;
    }
}

} // namespace

namespace {

// Low pass and high pass mirror each other: the high pass's pass edge is the upper one, its tolerance
// ratio is inverted, its tangents multiply instead of divide, and its zeros sit at 0 instead of at the
// Nyquist rate.
int ButterLowOrHigh(bool high, double* sections, double* gain, int* count, int* order, double edgeA,
                    double edgeB, double ap, double as) {
    double pa, sa;
    Tolerances(ap, as, &pa, &sa);
    double fa = std::fabs(edgeA), fb = std::fabs(edgeB);
    OrderPair(&fa, &fb);
    const double wLower = kPi * fa, wUpper = kPi * fb;
    if (wLower == 0.0 || wUpper == wLower || wUpper >= kHalfPi)
        return 0;
    const double wp = high ? wUpper : wLower, ws = high ? wLower : wUpper;
    const double tp = std::tan(wp), ts = std::tan(ws);
    const int n = OrderFor(high ? sa / pa : pa / sa, tp / ts, 1);
    if (n == 0)
        return 0;
    const double root = std::exp(std::log(pa * sa) / n);
    const double cc = high ? root * tp * ts : root / (tp * ts);
    const double c = std::sqrt(cc);
    const double two = high ? -2.0 : 2.0;
    double g = 1.0;
    const int half = n / 2;
    for (int j = 1; j <= half; ++j) {
        const double theta = (2 * j - 1) * kPi / (2.0 * n);
        const double sj = std::cos(theta) * std::cos(theta);
        const double tj = std::sin(theta);
        const double a = 1.0 / ((c + tj) * (c + tj) + sj);
        g *= a;
        PutSection(sections, j - 1, two, 1.0, two * (1.0 - c) * (1.0 + c) * a,
                   ((c - tj) * (c - tj) + sj) * a);
    }
    int m = half;
    if (n % 2 != 0) {
        PutSection(sections, m++, high ? -1.0 : 1.0, 0.0, (high ? c - 1.0 : 1.0 - c) / (1.0 + c), 0.0);
        g /= 1.0 + c;
    }
    *gain = g;
    *count = m;
    *order = n;
    return 1;
}

} // namespace

int ButterLowPass(double* sections, double* gain, int* count, int* order, double edgeA, double edgeB,
                  double ap, double as) {
    return ButterLowOrHigh(false, sections, gain, count, order, edgeA, edgeB, ap, as);
}

int ButterHighPass(double* sections, double* gain, int* count, int* order, double edgeA, double edgeB,
                   double ap, double as) {
    return ButterLowOrHigh(true, sections, gain, count, order, edgeA, edgeB, ap, as);
}

namespace {

// Band pass and band stop share the band's geometry; the stop band mirrors the poles, inverts the
// tolerance ratio and puts its zeros on the band's centre.
int ButterBand(bool stop, double* sections, double* gain, int* count, int* order, double edge1, double edge2,
               double edge3, double ap, double as) {
    double pa, sa;
    Tolerances(ap, as, &pa, &sa);
    double wl, wh;
    BandGeometry b;
    if (!BandEdges(edge1, edge2, edge3, wl, wh, b))
        return 0;
    const int n = OrderFor(stop ? sa / pa : pa / sa, b.ratio, 2);
    if (n == 0)
        return 0;
    const double lg = std::log(pa * sa);
    const double cc = std::exp((stop ? -lg : lg) / n) / (b.op * b.os);
    const double c = std::sqrt(cc);
    const double ww = b.ww * cc;
    const double wpc = cc * std::cos(wh - wl) * b.clh;
    const double wmc = -cc * std::cos(wh + wl) * b.clh;
    // The zeros: at 0 and the Nyquist rate for the pass band, on the band's centre for the stop band.
    const double b1 = stop ? 2.0 * wmc / wpc : 0.0;
    const double b2 = stop ? 1.0 : -1.0;
    double g = 1.0;
    const int half = n / 2;
    int m = 0;
    for (int j = 1; j <= half; ++j) {
        const double theta = (2 * j - 1) * kPi / (2.0 * n);
        const std::complex<double> q((stop ? -0.5 : 0.5) * std::cos(theta), 0.5 * std::sin(theta));
        const std::complex<double> r = std::sqrt(q * q + ww);
        g *= stop ? wpc * wpc : cc;
        for (const std::complex<double> root : {q + r, q - r}) {
            const double u = root.real(), t = root.imag();
            const double a = 1.0 / ((c + t) * (c + t) + u * u);
            g *= a;
            PutSection(sections, m++, b1, b2, 2.0 * ((t - c) * (t + c) + u * u) * a,
                       ((t - c) * (t - c) + u * u) * a);
        }
    }
    if (n % 2 != 0) {
        const double a = 1.0 / (wpc + c);
        PutSection(sections, m++, b1, b2, 2.0 * wmc * a, (wpc - c) * a);
        g *= (stop ? wpc : c) * a;
    }
    *gain = g;
    *count = m;
    *order = n;
    return 1;
}

} // namespace

int ButterBandPass(double* sections, double* gain, int* count, int* order, double edge1, double edge2,
                   double edge3, double ap, double as) {
    return ButterBand(false, sections, gain, count, order, edge1, edge2, edge3, ap, as);
}

int ButterBandStop(double* sections, double* gain, int* count, int* order, double edge1, double edge2,
                   double edge3, double ap, double as) {
    return ButterBand(true, sections, gain, count, order, edge1, edge2, edge3, ap, as);
}

int ButterBandPassDefault(double* sections, int* count, double* gain, double fl, double fh, double fs) {
    const double pa = std::sqrt(0.1 / (1.0 - 0.1));
    const double sa = std::sqrt((1.0 - 0.1) / 0.1);
    if (fh > fs)
        fs = 1.3 * fh;
    if (fs > 0.5)
        fs = 0.5;
    int order = 0;
    return ButterBandPass(sections, gain, count, &order, fl, fh, fs, pa, sa);
}

void FilterSection(const double* in, double* out, int n, const double* h, int direction, double scale) {
    RunSection<true>(in, out, n, h, direction, scale);
}

void FilterSectionExact(const double* in, double* out, int n, const double* h, int direction, double scale) {
    RunSection<false>(in, out, n, h, direction, scale);
}

int FilterCascade(const double* in, double* out, int n, const double* sections, int count, double gain,
                  int direction) {
    if (n <= 0)
        return n;
    if (count <= 0) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<double>(static_cast<float>(in[i] * gain));
        return n;
    }
    RunCascade(in, out, n, sections, count, gain, direction, true, true);
    return n;
}

int FilterCascadeForward(const double* in, double* out, int n, const double* sections, int count,
                         double gain) {
    return FilterCascade(in, out, n, sections, count, gain, 1);
}

int FilterCascadeExact(const double* in, double* out, int n, const double* sections, int count,
                       int direction) {
    if (n <= 0)
        return n;
    if (count <= 0) {
        if (out != in)
            std::memcpy(out, in, static_cast<size_t>(n) * sizeof(double));
        return n;
    }
    RunCascade(in, out, n, sections, count, 1.0, direction, false, false);
    return n;
}

void FilterResponse(const double* sections, int count, double gain, double f0, double df, double* power,
                    double* phase, int points) {
    if (points <= 0)
        return;
    const double sinHalf = std::sin(kPi * df);
    const double o = -2.0 * sinHalf * sinHalf;
    const double m = std::sin(kTwoPi * df);
    double cw = std::cos(kTwoPi * f0);
    double sw = std::sin(kTwoPi * f0);
    // Steep designs have gains far below the smallest double's square root: the power is summed in
    // logarithms so that neither the gain nor the product of the sections underflows.
    const double logGain = 2.0 * std::log(std::fabs(gain));
    for (int i = 0; i < points; ++i) {
        double logPower = logGain;
        double ph = 0.0;
        for (int j = 0; j < count; ++j) {
            const double* h = sections + 4 * j;
            const double v = (h[1] + 1.0) * cw + h[0];
            const double u = (h[1] - 1.0) * sw;
            logPower += std::log(v * v + u * u);
            ph += std::atan2(u, v);
            const double vd = (h[3] + 1.0) * cw + h[2];
            const double ud = (h[3] - 1.0) * sw;
            logPower -= std::log(vd * vd + ud * ud);
            ph -= std::atan2(ud, vd);
            if (std::fabs(ph) > kPi)
                ph -= std::copysign(kTwoPi, ph);
        }
        power[i] = std::exp(logPower);
        phase[i] = ph;
        // Next point by rotation, renormalised so the rounding does not drift off the unit circle.
        const double cn = cw + (cw * o - sw * m);
        const double sn = sw + (cw * m + sw * o);
        const double norm = 1.0 + (1.0 - cn * cn - sn * sn) / 2.0;
        cw = cn * norm;
        sw = sn * norm;
    }
}

// ---- QZ_ButterworthFilter ----

QZ_ButterworthFilter::QZ_ButterworthFilter() = default;

QZ_ButterworthFilter::QZ_ButterworthFilter(const QZ_ButterworthFilter& other) {
    *this = other;
}

QZ_ButterworthFilter& QZ_ButterworthFilter::operator=(const QZ_ButterworthFilter& other) {
    if (this == &other)
        return *this;
    auto copy = [](const std::unique_ptr<double[]>& from, int n) {
        std::unique_ptr<double[]> to;
        if (from) {
            to.reset(new (std::nothrow) double[n]);
            if (to)
                std::memcpy(to.get(), from.get(), static_cast<size_t>(n) * sizeof(double));
        }
        return to;
    };
    std::memcpy(designArgs, other.designArgs, sizeof designArgs);
    reserved = other.reserved;
    type = other.type;
    sections = copy(other.sections, kButterSectionDoubles);
    powerResponse = copy(other.powerResponse, other.responseLength);
    phaseResponse = copy(other.phaseResponse, other.responseLength);
    gain = other.gain;
    // A copy that could not get its arrays is a filter without a design.
    sectionCount = sections || !other.sections ? other.sectionCount : 0;
    order = other.order;
    return *this;
}

QZ_ButterworthFilter::~QZ_ButterworthFilter() = default;

bool QZ_ButterworthFilter::EnsureSections() {
    if (!sections) {
        sections.reset(new (std::nothrow) double[kButterSectionDoubles]);
        if (sections)
            std::fill(sections.get(), sections.get() + kButterSectionDoubles, 0.0);
    }
    return sections != nullptr;
}

bool QZ_ButterworthFilter::ComputeResponse() {
    if (responseLength <= 0)
        return false;
    if (!powerResponse)
        powerResponse.reset(new (std::nothrow) double[responseLength]);
    if (!phaseResponse)
        phaseResponse.reset(new (std::nothrow) double[responseLength]);
    if (!powerResponse || !phaseResponse)
        return false;
    const double step = 0.5 / responseLength;
    FilterResponse(sections.get(), sectionCount, gain, step, step, powerResponse.get(), phaseResponse.get(),
                   responseLength);
    return true;
}

int QZ_ButterworthFilter::AdoptDesign(double designGain, int count, int designOrder) {
    gain = designGain;
    sectionCount = count;
    order = designOrder;
    if (!ComputeResponse()) {
        sectionCount = 0;
        return 0;
    }
    return sectionCount;
}

int QZ_ButterworthFilter::Design(int designType, float p1, float p2, float p3, float p4, float p5, float p6) {
    designArgs[0] = p1;
    designArgs[1] = p2;
    designArgs[2] = p3;
    designArgs[3] = p4;
    designArgs[4] = p5;
    designArgs[5] = p6;
    type = designType;
    sectionCount = 0;
    order = 0;
    if (!EnsureSections())
        return 0;
    int count = 0, n = 0;
    double g = 1.0;
    int ok = 0;
    switch (designType) {
    case 0:
        ok = ButterLowPass(sections.get(), &g, &count, &n, p3, p4, p5, p6);
        break;
    case 1:
        ok = ButterHighPass(sections.get(), &g, &count, &n, p1, p2, p5, p6);
        break;
    case 2:
        ok = ButterBandPass(sections.get(), &g, &count, &n, p2, p3, p4, p5, p6);
        break;
    case 3:
        ok = ButterBandStop(sections.get(), &g, &count, &n, p2, p3, p4, p5, p6);
        break;
    default:
        break;
    }
    if (!ok)
        return 0;
    return AdoptDesign(g, count, n);
}

int QZ_ButterworthFilter::DesignBandPassDefault(float fl, float fh, float fs) {
    sectionCount = 0;
    order = 0;
    if (!EnsureSections())
        return 0;
    const double pa = std::sqrt(0.1 / (1.0 - 0.1));
    const double sa = std::sqrt((1.0 - 0.1) / 0.1);
    // 1.3 fh in double, then stored in the float stop edge.
    if (fh > fs)
        fs = static_cast<float>(1.3 * fh);
    if (fs > 0.5f)
        fs = 0.5f;
    int count = 0, n = 0;
    double g = 1.0;
    if (!ButterBandPass(sections.get(), &g, &count, &n, fl, fh, fs, pa, sa))
        return 0;
    return AdoptDesign(g, count, n);
}

int QZ_ButterworthFilter::Apply(const float* in, float* out, int n) {
    if (!sections || sectionCount == 0 || n < 0)
        return 0;
    if (n == 0)
        return 1;
    if (!in || !out)
        return 0;
    // Block by block in double; in itself is never written, so in and out may be the same array.
    RunCascade(in, out, n, sections.get(), sectionCount, gain, 1, true, false);
    return 1;
}

int QZ_ButterworthFilter::ApplyInPlace(float* data, int n) {
    return Apply(data, data, n);
}

int QZ_ButterworthFilter::ApplyDouble(const double* in, double* out, int n) {
    if (!sections || sectionCount == 0 || n < 0)
        return 0;
    if (n > 0 && (!in || !out))
        return 0;
    FilterCascade(in, out, n, sections.get(), sectionCount, gain, 1);
    return 1;
}

int QZ_ButterworthFilter::SetSingleSection(float a, float b, float c) {
    if (!EnsureSections())
        return 0;
    const float e = a * c;
    const float g = 12.0f * b * e + 12.0f + e * e;
    // The recurrence of a damped oscillator with e = omega dt and damping b:
    //   g y(i) = (24 - 10 e^2) y(i-1) - (12 - 12 b e + e^2) y(i-2) + ...
    // so in y(i) = ... - h2 y(i-1) - h3 y(i-2) both carry the opposite sign; with the other signs the
    // section has a pole outside the unit circle and its output grows without bound.
    sections[0] = 6.0f * c / g;
    sections[1] = 0.0;
    sections[2] = (10.0f * e * e - 24.0f) / g;
    sections[3] = (12.0f - 12.0f * b * e + e * e) / g;
    return 1;
}
