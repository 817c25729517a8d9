/*
 * Designs recursive filters and runs them over a series. DesignIirFilter checks its codes and
 * order, has a pole function fill an IirPrototype, turns the tagged roots into analog sections
 * through PrototypeSections or BandSections, and makes them digital with BilinearSections. That
 * sequence is fixed: the corners are warped for the bilinear step that follows, and ScaleToCutoff
 * works only on analog coefficients. The caller keeps the resulting arrays and hands them to
 * either apply function; both run RunSections, which holds no state between calls.
 */
#include "wave/iir_filter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The design scheme's own constants: these decimal texts, not the full-precision values.
constexpr double kPi = 3.14159265;
constexpr double kTwoPi = 6.2831853;
// Only WarpFrequency uses this one; pole angles and cut-offs use the shorter values above.
// Swapping them changes the low digits of the coefficients.
constexpr double kWarpTwoPi = 6.283185307179586;

// Complex power with a real exponent as exp(e log(base)); 0 for a zero base.
IirComplex PowerOf(IirComplex base, double exponent) {
    // log would go to minus infinity here. A band of zero width (B = 0) is one way a zero base
    // arises.
    if (base == IirComplex(0.0, 0.0))
        return IirComplex(0.0, 0.0);
    return std::exp(exponent * std::log(base));
}

// |X|^2 as the real part of X times its conjugate.
double SquaredModulus(IirComplex x) {
    return (x * std::conj(x)).real();
}

bool IsTag(const char* row, const char* tag, int length) {
    return std::strncmp(row, tag, length) == 0;
}

enum class RootKind { kNone, kPoleZeroPair, kPolePair, kSinglePole };

RootKind KindOf(const char* row) {
    // CPZ has to be tested before CP, whose two characters it also begins with; in the other order
    // its zeros would be lost.
    if (IsTag(row, "CPZ", 3))
        return RootKind::kPoleZeroPair;
    if (IsTag(row, "CP", 2))
        return RootKind::kPolePair;
    if (IsTag(row, "SP", 2))
        return RootKind::kSinglePole;
    return RootKind::kNone;
}

void SetTag(IirPrototype* proto, int root, const char* tag) {
    CopyPaddedTag(proto->tags[root - 1], 3, tag, static_cast<int>(std::strlen(tag)));
}

// Blanking the tags matters too: a slot not filled afterwards reads as kNone in KindOf and yields
// no section.
void ResetPrototype(IirPrototype* proto) {
    for (int i = 0; i <= kIirMaxRoots; ++i) {
        proto->poles[i] = IirComplex(0.0, 0.0);
        proto->zeros[i] = IirComplex(0.0, 0.0);
    }
    for (auto& row : proto->tags)
        CopyPaddedTag(row, 3, "", 0);
    proto->count = 0;
    proto->dcValue = 1.0;
}

void PutSection(double* sn, double* sd, int j, double n0, double n1, double n2, double d0, double d1,
                double d2) {
    sn[3 * j] = n0;
    sn[3 * j + 1] = n1;
    sn[3 * j + 2] = n2;
    sd[3 * j] = d0;
    sd[3 * j + 1] = d1;
    sd[3 * j + 2] = d2;
}

// The two band-pass images of a low-pass root X: 0.5 (B X +- sqrt((B X)^2 - 4 A)).
void BandRoots(IirComplex x, double a, double b, IirComplex* r1, IirComplex* r2) {
    // Setting (s^2 + A) / (B s) = X gives s^2 - B X s + A = 0, so the images add up to B X and
    // multiply to A. With X = -1, B = 5, A = 4: bx = -5, d = 3, and the roots are -1 and -4.
    const IirComplex bx = b * x;
    const IirComplex d = std::sqrt(PowerOf(bx, 2.0) - 4.0 * a);
    *r1 = 0.5 * (bx + d);
    *r2 = 0.5 * (bx - d);
}

// N(s) of section j evaluated as (third s + second) s + first.
IirComplex EvalTriple(const double* t, int j, IirComplex s) {
    return (t[3 * j + 2] * s + t[3 * j + 1]) * s + t[3 * j];
}

// Each section filters the whole series in place before the next one reads it. sd[3j] is never
// read, so the sections must already be scaled to a leading 1, as BilinearSections leaves them.
// The second pass walks from the last sample to the first, which cancels the phase shift of the
// first pass and applies the amplitude response twice.
template <typename T>
void RunSections(T* data, int n, int zeroPhase, const double* sn, const double* sd, int nsects) {
    if (!data || !sn || !sd || n <= 0 || nsects <= 0)
        return;
    const int passes = zeroPhase ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int j = 0; j < nsects; ++j) {
            const double b0 = sn[3 * j], b1 = sn[3 * j + 1], b2 = sn[3 * j + 2];
            const double a1 = sd[3 * j + 1], a2 = sd[3 * j + 2];
            // Each section in each pass starts from rest, as if the series were preceded by zeros.
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (int i = 0; i < n; ++i) {
                const int k = pass == 0 ? i : n - 1 - i;
                const double x = data[k];
                // The feedback terms keep y in double, so rounding to T on storing does not
                // re-enter this section's recursion.
                const double y = (b0 * x + b1 * x1 + b2 * x2) - (a1 * y1 + a2 * y2);
                data[k] = static_cast<T>(y);
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
            }
        }
    }
}

} // namespace

void CopyPaddedTag(char* row, int width, const char* tag, int length) {
    // A negative length counts as 0 and an overlong one is cut. row needs width + 1 characters:
    // "CP" at width 3 becomes "CP", one blank and the terminator.
    const int copied = length < width ? (length > 0 ? length : 0) : width;
    for (int i = 0; i < width; ++i)
        row[i] = i < copied ? tag[i] : ' ';
    row[width] = '\0';
}

void ButterworthPoles(int order, IirPrototype* proto) {
    ResetPrototype(proto);
    if (order < 1 || order > kIirMaxOrder)
        return;
    const int half = order / 2;
    // An odd order has one real pole, placed first here; the Chebyshev functions place theirs
    // last. Consumers go by tag, not by position.
    if (order % 2 != 0) {
        proto->poles[1] = IirComplex(-1.0, 0.0);
        SetTag(proto, 1, "SP");
        proto->count = 1;
    }
    for (int k = 1; k <= half; ++k) {
        // The poles lie on the unit circle in the left half plane, and only the upper one of each
        // pair is kept. Order 4 gives 0.625 pi and 0.875 pi, or 112.5 and 157.5 degrees; order 3
        // gives 120 degrees beside the real pole.
        const double angle = kPi * (0.5 + static_cast<double>(2 * k - 1) / (2.0 * order));
        proto->count += 1;
        proto->poles[proto->count] = IirComplex(std::cos(angle), std::sin(angle));
        SetTag(proto, proto->count, "CP");
    }
    proto->dcValue = 1.0;
}

void BesselPoles(int order, IirPrototype* proto) {
    struct Root {
        double re, im;
    };
    // Rows by order; a zero imaginary part marks the real pole.
    static const Root kTable[kIirMaxBesselOrder][4] = {
        {{-1.0, 0.0}},
        {{-1.1016013, 0.6360098}},
        {{-1.0474091, 0.9992645}, {-1.3226758, 0.0}},
        {{-0.9952088, 1.2571058}, {-1.3700679, 0.4102497}},
        {{-0.9576766, 1.4711244}, {-1.3808774, 0.7179096}, {-1.502316, 0.0}},
        {{-0.9306565, 1.6618633}, {-1.3818581, 0.9714719}, {-1.5714904, 0.3208964}},
        {{-0.9098678, 1.8364514}, {-1.3789032, 1.1915667}, {-1.6120388, 0.5892445}, {-1.6843682, 0.0}},
        {{-0.892871, 1.9983286}, {-1.3738431, 1.3883585}, {-1.6369417, 0.8227968}, {-1.7574108, 0.2728679}},
    };
    ResetPrototype(proto);
    // Pairs plus a possible real pole: order 5 gives 5 - 2 = 3 roots, matching the three entries
    // of its table row.
    proto->count = order - order / 2;
    proto->dcValue = 1.0;
    if (order < 1 || order > kIirMaxBesselOrder)
        return;
    for (int k = 1; k <= proto->count; ++k) {
        const Root& r = kTable[order - 1][k - 1];
        proto->poles[k] = IirComplex(r.re, r.im);
        SetTag(proto, k, r.im == 0.0 ? "SP" : "CP");
    }
}

void ChebyshevParameters(double a, double trbndw, int order, double* eps, double* ripple) {
    const double omegar = 1.0 + trbndw;
    // g is the Chebyshev polynomial of this order at omegar, and eps is chosen so that the
    // response there falls to 1/a. With trbndw 0.25 and order 2: omegar = 1.25, alpha = (1.25 +
    // 0.75)^2 = 4, g = 17 / 8 = 2.125; a = 5 then gives eps = 4.899 / 2.125 = 2.305. An a of 1
    // would give eps 0, by which Chebyshev1Poles divides.
    const double alpha = std::pow(omegar + std::sqrt(omegar * omegar - 1.0), order);
    const double g = (alpha * alpha + 1.0) / (2.0 * alpha);
    *eps = std::sqrt(a * a - 1.0) / g;
    *ripple = 1.0 / std::sqrt(*eps * *eps + 1.0);
}

void Chebyshev1Poles(int order, double eps, IirPrototype* proto) {
    ResetPrototype(proto);
    if (order < 1 || order > kIirMaxOrder)
        return;
    const int half = order / 2;
    // s and c are the hyperbolic sine and cosine of asinh(1/eps) / order, the half axes of the
    // ellipse carrying the poles. For eps = 0.75 and order 1, gamma = 2.25 / 0.75 = 3 and s =
    // 1.333, which is 1/eps.
    const double gamma = std::exp(std::log((1.0 + std::sqrt(1.0 + eps * eps)) / eps) / order);
    const double s = 0.5 * (gamma - 1.0 / gamma);
    const double c = 0.5 * (gamma + 1.0 / gamma);
    for (int i = 1; i <= half; ++i) {
        const double angle = (2 * i - 1) * kPi / (2.0 * order);
        proto->poles[i] = IirComplex(-s * std::sin(angle), c * std::cos(angle));
        SetTag(proto, i, "CP");
        proto->count += 1;
    }
    if (order % 2 != 0) {
        proto->poles[half + 1] = IirComplex(-s, 0.0);
        SetTag(proto, half + 1, "SP");
        proto->count += 1;
        proto->dcValue = 1.0;
    } else {
        proto->dcValue = 1.0 / std::sqrt(1.0 + eps * eps);
    }
}

void Chebyshev2Roots(int order, double a, double omegar, IirPrototype* proto) {
    ResetPrototype(proto);
    if (order < 1 || order > kIirMaxOrder)
        return;
    const int half = order / 2;
    const double gamma = std::exp(std::log(a + std::sqrt(a * a - 1.0)) / order);
    const double s = 0.5 * (gamma - 1.0 / gamma);
    const double c = 0.5 * (gamma + 1.0 / gamma);
    for (int i = 1; i <= half; ++i) {
        SetTag(proto, i, "CPZ");
        const double angle = (2 * i - 1) * kPi / (2.0 * order);
        const double alpha = -s * std::sin(angle);
        const double beta = c * std::cos(angle);
        const double denom = alpha * alpha + beta * beta;
        proto->poles[i] = IirComplex(omegar * alpha / denom, -omegar * beta / denom);
        proto->zeros[i] = IirComplex(0.0, omegar / std::cos(angle));
        proto->count += 1;
    }
    if (order % 2 != 0) {
        SetTag(proto, half + 1, "SP");
        proto->poles[half + 1] = IirComplex(-omegar / s, 0.0);
        proto->count += 1;
    }
    proto->dcValue = 1.0;
}

double WarpFrequency(double f, double t) {
    // The angle has to stay below a quarter turn, meaning a corner below half the sampling rate;
    // there the tangent diverges, and beyond it turns negative.
    const double angle = kWarpTwoPi * f * t / 2.0;
    return std::tan(angle) * 2.0 / t / kWarpTwoPi;
}

namespace {

// The prototype's sections as a low pass or, high, as the high pass s -> 1/s makes of it: each
// polynomial in s read backwards over its degree (a single pole's first-order terms, else all three).
void PrototypeSections(const IirPrototype& proto, bool high, double* sn, double* sd, int* nsects) {
    int j = 0;
    const auto put = [&](int degree, double n0, double n1, double n2, double d0, double d1, double d2) {
        if (high && degree == 2) {
            std::swap(n0, n2);
            std::swap(d0, d2);
        } else if (high) {
            // A single pole swaps only its first two terms. Reversing all three would give
            // numerator and denominator a common factor s and leave a denominator without a
            // constant term.
            std::swap(n0, n1);
            std::swap(d0, d1);
        }
        PutSection(sn, sd, j++, n0, n1, n2, d0, d1, d2);
    };
    for (int k = 1; k <= proto.count; ++k) {
        const IirComplex p = proto.poles[k];
        switch (KindOf(proto.tags[k - 1])) {
        case RootKind::kPoleZeroPair: {
            const IirComplex z = proto.zeros[k];
            // Makes the constant terms of numerator and denominator equal, so the low-pass section
            // has unit gain at zero frequency. The zero must not be at the origin.
            const double scale = SquaredModulus(p) / SquaredModulus(z);
            put(2, scale * SquaredModulus(z), -2.0 * z.real() * scale, scale, SquaredModulus(p),
                -2.0 * p.real(), 1.0);
            break;
        }
        case RootKind::kPolePair:
            put(2, SquaredModulus(p), 0.0, 0.0, SquaredModulus(p), -2.0 * p.real(), 1.0);
            break;
        case RootKind::kSinglePole:
            put(1, -p.real(), 0.0, 0.0, -p.real(), 1.0, 0.0);
            break;
        case RootKind::kNone:
            break;
        }
    }
    *nsects = j;
    // The gain goes into one section only; in every section it would be raised to the power of
    // their number.
    if (j > 0) {
        sn[0] *= proto.dcValue;
        sn[1] *= proto.dcValue;
        sn[2] *= proto.dcValue;
    }
}

} // namespace

void LowPassSections(const IirPrototype& proto, double* sn, double* sd, int* nsects) {
    PrototypeSections(proto, false, sn, sd, nsects);
}

void LowToHighPassSections(const IirPrototype& proto, double* sn, double* sd, int* nsects) {
    PrototypeSections(proto, true, sn, sd, nsects);
}

void ScaleToCutoff(double* sn, double* sd, int nsects, double f) {
    // Replaces s by s / w, so each coefficient is divided by w once per power of s. The sections
    // come in with their corner at 1 radian per second, and f must not be zero. Band designs skip
    // this, since A and B already carry their corners.
    const double w = 2.0 * kPi * f;
    for (int j = 0; j < nsects; ++j) {
        sn[3 * j + 1] /= w;
        sn[3 * j + 2] /= w * w;
        sd[3 * j + 1] /= w;
        sd[3 * j + 2] /= w * w;
    }
}

namespace {

// The prototype's sections mapped onto the band flw .. fhw: s -> (s^2 + A) / (B s) for the band pass
// or, reject, its inverse, which maps each root's reciprocal instead. The pass band is normalised to
// dcValue at its centre frequency, the reject band at zero frequency.
void BandSections(const IirPrototype& proto, bool reject, double flw, double fhw, double* sn, double* sd,
                  int* nsects) {
    // A is the squared centre, the geometric mean of the corners in radians, and B the width.
    // Corners 1 and 4 put the centre at 2, not 2.5.
    const double a = kTwoPi * kTwoPi * flw * fhw;
    const double b = kTwoPi * (fhw - flw);
    const IirComplex one(1.0, 0.0);
    const auto image = [&](IirComplex root) { return reject ? one / root : root; };
    int j = 0;
    for (int k = 1; k <= proto.count; ++k) {
        const IirComplex p = proto.poles[k];
        IirComplex p1, p2;
        switch (KindOf(proto.tags[k - 1])) {
        case RootKind::kPoleZeroPair: {
            IirComplex z1, z2;
            // Each root has two images, and each image is joined with its own conjugate, so one
            // pair of the prototype becomes two real sections.
            BandRoots(image(proto.zeros[k]), a, b, &z1, &z2);
            BandRoots(image(p), a, b, &p1, &p2);
            PutSection(sn, sd, j++, SquaredModulus(z1), -2.0 * z1.real(), 1.0, SquaredModulus(p1),
                       -2.0 * p1.real(), 1.0);
            PutSection(sn, sd, j++, SquaredModulus(z2), -2.0 * z2.real(), 1.0, SquaredModulus(p2),
                       -2.0 * p2.real(), 1.0);
            break;
        }
        case RootKind::kPolePair: {
            BandRoots(image(p), a, b, &p1, &p2);
            // The pass band's zeros at 0 and infinity, the reject band's on its centre.
            const double n0 = reject ? a : 0.0, n1 = reject ? 0.0 : b, n2 = reject ? 1.0 : 0.0;
            PutSection(sn, sd, j++, n0, n1, n2, SquaredModulus(p1), -2.0 * p1.real(), 1.0);
            PutSection(sn, sd, j++, n0, n1, n2, SquaredModulus(p2), -2.0 * p2.real(), 1.0);
            break;
        }
        case RootKind::kSinglePole:
            // Substituting into -p / (s - p) directly keeps a real pole in a single section. For
            // the reject band, -p (s^2 + A) / (B s - p (s^2 + A)) gives the denominator below; the
            // numerator's constant factor is left to the scaling at the end.
            if (reject)
                PutSection(sn, sd, j++, a, 0.0, 1.0, -a * p.real(), b, -p.real());
            else
                PutSection(sn, sd, j++, 0.0, b, 0.0, a, -b * p.real(), 1.0);
            break;
        case RootKind::kNone:
            break;
        }
    }
    *nsects = j;
    // Without sections the scaling below would write into sn although nothing was produced.
    if (j == 0)
        return;
    double scale;
    if (reject) {
        double h = 1.0;
        for (int i = 0; i < j; ++i)
            h *= sn[3 * i] / sd[3 * i];
        scale = proto.dcValue / std::fabs(h);
    } else {
        // At s = i sqrt(A) the term s^2 + A vanishes, so this point stands for the prototype's
        // zero frequency, where dcValue applies.
        const IirComplex s0(0.0, std::sqrt(a));
        IirComplex h(1.0, 0.0);
        for (int i = 0; i < j; ++i)
            h *= EvalTriple(sn, i, s0) / EvalTriple(sd, i, s0);
        scale = proto.dcValue / std::sqrt(SquaredModulus(h));
    }
    sn[0] *= scale;
    sn[1] *= scale;
    sn[2] *= scale;
}

} // namespace

void LowToBandPassSections(const IirPrototype& proto, double flw, double fhw, double* sn, double* sd,
                           int* nsects) {
    BandSections(proto, false, flw, fhw, sn, sd, nsects);
}

void LowToBandRejectSections(const IirPrototype& proto, double flw, double fhw, double* sn, double* sd,
                             int* nsects) {
    BandSections(proto, true, flw, fhw, sn, sd, nsects);
}

void BilinearSections(double* sn, double* sd, int nsects) {
    for (int j = 0; j < nsects; ++j) {
        double* d = sd + 3 * j;
        double* m = sn + 3 * j;
        // The old values are copied out first because each result mixes all three. Both triples
        // are divided by the same sum, which keeps the gain and makes sd[3j] 1. Numerator (1, 0,
        // 0) over (1, 1.4, 1) has scale 3.4 and becomes (0.294, 0.588, 0.294) over (1, 0, 0.176);
        // both add up to 1.176, so the gain at zero frequency stays 1.
        const double a0 = d[0], a1 = d[1], a2 = d[2];
        const double scale = a0 + a1 + a2;
        d[0] = 1.0;
        d[1] = 2.0 * (a0 - a2) / scale;
        d[2] = (a0 - a1 + a2) / scale;
        const double b0 = m[0], b1 = m[1], b2 = m[2];
        m[0] = (b0 + b1 + b2) / scale;
        m[1] = 2.0 * (b0 - b2) / scale;
        m[2] = (b0 - b1 + b2) / scale;
    }
}

// Every refusal comes before the first write to the outputs, and only an unknown prototype is
// reported on stderr. A null code is treated as an unknown one. a, trbndw, the corners and dt are
// used unchecked.
int DesignIirFilter(int order, const char* band, const char* prototype, double a, double trbndw, double fl,
                    double fh, double dt, double* sn, double* sd, int* nsects) {
    const char* code = prototype ? prototype : "";
    const bool butterworth = std::strncmp(code, "BU", 2) == 0;
    const bool bessel = !butterworth && std::strncmp(code, "BE", 2) == 0;
    const bool cheby1 = !butterworth && !bessel && std::strncmp(code, "C1", 2) == 0;
    const bool cheby2 = !butterworth && !bessel && !cheby1 && std::strncmp(code, "C2", 2) == 0;
    if (!butterworth && !bessel && !cheby1 && !cheby2) {
        std::fprintf(stderr, "filter: Unknown Analog filter prototype: '%s'\n", code);
        std::fprintf(stderr, "        Expected: BU, BESSEL, C1, C2\n");
        return 0;
    }
    // The prototype tables hold 10 roots; refuse what would not fit rather than write past them.
    const int maxOrder = bessel ? kIirMaxBesselOrder : kIirMaxOrder;
    if (order < 1 || order > maxOrder)
        return 0;
    const char* bandCode = band ? band : "";
    const bool bandPass = std::strncmp(bandCode, "BP", 2) == 0;
    const bool bandReject = !bandPass && std::strncmp(bandCode, "BR", 2) == 0;
    const bool lowPass = !bandPass && !bandReject && std::strncmp(bandCode, "LP", 2) == 0;
    const bool highPass = !bandPass && !bandReject && !lowPass && std::strncmp(bandCode, "HP", 2) == 0;
    if (!bandPass && !bandReject && !lowPass && !highPass)
        return 0;
    if (!sn || !sd || !nsects)
        return 0;

    IirPrototype proto;
    if (butterworth) {
        ButterworthPoles(order, &proto);
    } else if (bessel) {
        BesselPoles(order, &proto);
    } else if (cheby1) {
        double eps = 0.0, ripple = 0.0;
        ChebyshevParameters(a, trbndw, order, &eps, &ripple);
        Chebyshev1Poles(order, eps, &proto);
    } else {
        Chebyshev2Roots(order, a, 1.0 + trbndw, &proto);
    }

    int count = 0;
    if (bandPass) {
        // With t = 2 the halved product gives tan(pi f dt) / (2 pi): 10 Hz at dt = 0.01 becomes
        // 0.3249 / 6.2832 = 0.0517. BilinearSections substitutes s = (1 - 1/z) / (1 + 1/z), which
        // is the t = 2 form, so this choice and that step must change together.
        const double flw = WarpFrequency(fl * dt / 2.0, 2.0);
        const double fhw = WarpFrequency(fh * dt / 2.0, 2.0);
        LowToBandPassSections(proto, flw, fhw, sn, sd, &count);
    } else if (bandReject) {
        const double flw = WarpFrequency(fl * dt / 2.0, 2.0);
        const double fhw = WarpFrequency(fh * dt / 2.0, 2.0);
        LowToBandRejectSections(proto, flw, fhw, sn, sd, &count);
    } else if (lowPass) {
        const double fhw = WarpFrequency(fh * dt / 2.0, 2.0);
        LowPassSections(proto, sn, sd, &count);
        ScaleToCutoff(sn, sd, count, fhw);
    } else {
        const double flw = WarpFrequency(fl * dt / 2.0, 2.0);
        LowToHighPassSections(proto, sn, sd, &count);
        ScaleToCutoff(sn, sd, count, flw);
    }
    // Common last step for all four bands; from here on the arrays hold digital coefficients and
    // must not go through the analog steps again.
    BilinearSections(sn, sd, count);
    *nsects = count;
    return 1;
}

void ApplyIirFilter(float* data, int n, int zeroPhase, const double* sn, const double* sd, int nsects) {
    RunSections(data, n, zeroPhase, sn, sd, nsects);
}

void ApplyIirFilterDouble(double* data, int n, int zeroPhase, const double* sn, const double* sd,
                          int nsects) {
    RunSections(data, n, zeroPhase, sn, sd, nsects);
}
