/*
 * Computes a continuous wavelet transform of a real signal and draws it as a colour image, curves
 * and axes. A concrete wavelet supplies its formula through Psi and sets its support, first level
 * and frequency factor in its constructor; CreateWavelet picks the class from a name. The calling
 * order is create, SetInput or SetInputWithNoise, Transform, then DrawScalogram. Transform samples
 * the kernel once per scale and leaves a table with one row per input sample and one column per
 * scale, which DrawScalogram reads together with the input and the scales.
 */
#include "wave/wavelet.h"

#include "core/math_constants.h"
#include "core/text.h"
#include "platform/dc.h"
#include "plot/axes.h"
#include "plot/palette.h"
#include "wave/tsana.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

using platform::DC;
using platform::Point;

namespace {

// A line needs two points, so shorter lists draw nothing.
void Polyline(DC& dc, const std::vector<Point>& points) {
    if (points.size() > 1)
        dc.Polyline(points.data(), static_cast<int>(points.size()));
}

// Span of a min/max pair, 1 for a constant series so that nothing divides by zero.
float SpanOf(float lo, float hi) {
    return hi > lo ? hi - lo : 1.0f;
}

} // namespace

// CreateWavelet searches these names for parts such as "Harr", "Image" or "Power", so a changed
// spelling here can select another wavelet or output.
const char* const WaveletNames[kWaveletNameCount] = {
    "MexicanHat", "Gabor-Real",  "Gabor-Image",  "Gabor-Power",   "Harr",
    "Shannon",    "Morlet-Real", "Morlet-Image", "Morlete-Power", "Talvoren"};

void InitWaveletSettings(WaveletSettings& s) {
    s = WaveletSettings{};
    s.waveletName = WaveletNames[0];
}

// ---------------------------------------------------------------------------------------------

QZ_Wavelet::QZ_Wavelet(int J, int V) : levels(J), voices(V) {
    RebuildTables();
}

QZ_Wavelet::~QZ_Wavelet() = default;

// Swaps nothing out but the memory: settings and support stay. With inputCount 0, Transform and
// DrawScalogram refuse to work until new input is set; the scale and kernel tables grow again on
// demand.
void QZ_Wavelet::FreeBuffers() {
    result.clear();
    result.shrink_to_fit();
    kernel.clear();
    kernel.shrink_to_fit();
    scales.clear();
    scales.shrink_to_fit();
    input.clear();
    input.shrink_to_fit();
    inputCount = 0;
}

// Support is in units of the unscaled wavelet variable; at scale s the kernel covers about lo * s
// to hi * s samples.
void QZ_Wavelet::SetSupport(int lo, int hi) {
    supportMin = lo;
    supportMax = hi;
    RebuildTables();
}

// Sizes the tables for the current support, levels and voices. The scales are zeroed, so Transform
// has to run again before the next drawing.
void QZ_Wavelet::RebuildTables() {
    // Kernels of larger scales grow the table when they are sampled.
    const int J = std::clamp(levels, 0, 16);
    const int V = std::max(voices, 1);
    // The factor 2^(J+1) lies above the largest scale, 2^(J + (V-1)/V). With support -4 .. 4 and J
    // = 4 this gives 8 * 32 + 8 = 264 entries, while V = 4 needs 215 at its largest scale, 26.9.
    const double span = static_cast<double>(supportMax - supportMin) * std::ldexp(1.0, J + 1) + 8.0;
    kernel.assign(static_cast<std::size_t>(span), Complex{});
    scales.assign(static_cast<std::size_t>(V) * (J + 1) + 4, 0.0f);
}

void QZ_Wavelet::SetLevels(int J, int V) {
    levels = J;
    voices = V;
    RebuildTables();
}

// Copies the samples times gain, so the caller's array is not needed afterwards. A null pointer or
// negative count gives an empty input, which Transform rejects.
void QZ_Wavelet::SetInput(const float* samples, int count, float interval, float gain) {
    if (samples == nullptr || count < 0)
        count = 0;
    input.resize(count);
    for (int i = 0; i < count; ++i)
        input[i] = samples[i] * gain;
    inputCount = count;
    sampleStep = interval;
}

// Like SetInput, but adds a Gaussian random number to each sample. The noise is added after the
// gain and so does not grow with it.
void QZ_Wavelet::SetInputWithNoise(const double* samples, int count, double interval, double gain) {
    // Static, so the seed variable is kept between calls and shared by all wavelet objects.
    static int seed = -1;
    if (samples == nullptr || count < 0)
        count = 0;
    input.resize(count);
    for (int i = 0; i < count; ++i)
        input[i] = static_cast<float>(samples[i] * gain + QZ_TSana::GaussianRandom(seed));
    inputCount = count;
    sampleStep = static_cast<float>(interval);
}

// Fills kernel[0 .. kernelLength - 1] with Psi at whole sample offsets lo .. hi divided by s. For
// support -4 .. 4 and s = 2 the offsets run from -8 to 8: 17 values, with Psi(0) at index 8.
bool QZ_Wavelet::SampleKernel(double s, int& lo, int& hi) {
    lo = static_cast<int>(supportMin * s);
    hi = static_cast<int>(s * supportMax);
    kernelLength = hi - lo + 1;
    // The table only grows here; entries past kernelLength may be left from a larger scale and
    // must not be used.
    if (kernelLength > static_cast<int>(kernel.size()))
        kernel.resize(kernelLength);
    for (int k = 0; k < kernelLength; ++k)
        kernel[k] = Psi((lo + k) / s);
    return true;
}

// Correlates the input with the kernel of each scale by direct summation, so the cost grows with
// samples times kernel length. Returns false with an empty result when there is no input, the
// levels are out of range or the result table does not fit in memory.
bool QZ_Wavelet::Transform() {
    result.clear();
    const int n = inputCount;
    const int J = levels, V = std::max(voices, 1);
    // Column 0 holds the input, column j * V + k + 1 the scale 2^(j + k/V), and lastColumn the
    // mean over the scales. With J = 4, V = 4 and firstLevel 0 the scales take columns 1 .. 20,
    // the mean column 21. With firstLevel 1 they start at column 5, and columns 1 .. 4 stay zero.
    firstColumn = firstLevel * V + 1;
    lastColumn = (J + 1) * V + 1;
    if (n < 1 || J < firstLevel || J > 24)
        return false;
    try {
        result.assign(static_cast<std::size_t>(n) * (lastColumn + 1), Complex{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (scales.size() < static_cast<std::size_t>(lastColumn + 1))
        scales.resize(lastColumn + 1);
    const int stride = lastColumn + 1;
    for (int m = 0; m < n; ++m)
        result[static_cast<std::size_t>(m) * stride] = Complex(input[m], 0.0f);
    scales[0] = 0.0f;
    for (int j = firstLevel; j <= J; ++j) {
        for (int k = 0; k < V; ++k) {
            const int c = j * V + k + 1;
            const double s = std::pow(2.0, j + static_cast<double>(k) / V);
            scales[c] = static_cast<float>(s);
            int lo = 0, hi = 0;
            SampleKernel(s, lo, hi);
            // The factor 1/sqrt(s) keeps the kernel's energy comparable between scales.
            const float norm = static_cast<float>(1.0 / std::sqrt(s));
            for (int m = 0; m < n; ++m) {
                // The window is cut at the ends of the input, so samples beyond them count as
                // zero. The kernel index i - m - lo still fits: for m = 0 and lo = -8 the sum
                // starts at kernel[8], which is Psi(0).
                const int from = std::max(0, m + lo), to = std::min(n - 1, m + hi);
                Complex sum{};
                for (int i = from; i <= to; ++i)
                    sum += kernel[i - m - lo] * input[i];
                result[static_cast<std::size_t>(m) * stride + c] = sum * norm;
            }
        }
    }
    // The mean is taken over complex coefficients, before Value turns them into real, imaginary or
    // power output.
    const int used = lastColumn - firstColumn;
    for (int m = 0; m < n; ++m) {
        Complex* row = &result[static_cast<std::size_t>(m) * stride];
        Complex sum{};
        for (int c = firstColumn; c < lastColumn; ++c)
            sum += row[c];
        row[lastColumn] = used > 0 ? sum / static_cast<float>(used) : Complex{};
    }
    transformCount = n;
    return true;
}

// Kind 1 gives the imaginary part, kind 2 the squared magnitude, and other kinds the real part.
float QZ_Wavelet::Value(Complex z) const {
    if (outputKind == 1)
        return z.imag();
    if (outputKind == 2)
        return z.real() * z.real() + z.imag() * z.imag();
    return z.real();
}

// Draws the last transform with x, y as the upper left corner of the trace or, without a trace, of
// the scale area. Larger values get a larger y, and larger scales lie further down.
void QZ_Wavelet::DrawScalogram(DC& dc, int x, int y, const WaveletSettings& settings, bool withTrace) {
    // Input and result may differ in length when SetInput was called after Transform; only the
    // rows both have are drawn.
    const int n = std::min(inputCount, transformCount);
    if (n < 1 || result.empty() || input.empty() || lastColumn < 2)
        return;
    const double W = settings.plotWidth * 100.0, H = settings.plotHeight * 100.0;
    const double dx = W / n;
    const int stride = lastColumn + 1;
    std::vector<Point> points(n);

    if (withTrace) {
        const auto [lo, hi] = std::minmax_element(input.begin(), input.begin() + n);
        const float span = SpanOf(*lo, *hi);
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, 0xFF0000});
        for (int i = 0; i < n; ++i)
            points[i] = {static_cast<int>(x + i * dx),
                         static_cast<int>(y + (input[i] - *hi) * 2000.0 / span)};
        Polyline(dc, points);
        // The trace fills y - 2000 .. y, so this leaves a gap of 500 before the scale area.
        y -= 2500;
    }
    // Height of one column's band, rounded down; the lastColumn check above rules out a division
    // by zero.
    const int r = static_cast<int>(H) / lastColumn;

    if (settings.showImage) {
        QZ_Pal1C palette;
        palette.SetScale(settings.rangeMin, settings.rangeMax, 0, 240, settings.palette);
        // The 10 extra units let neighbouring cells overlap, so that cutting coordinates to
        // integers leaves no gaps.
        const int width = static_cast<int>(dx + 10), height = r + 10;
        for (int c = firstColumn; c < lastColumn; ++c) {
            // Half a band below y - c * r, which centres the cell on the base line of the same
            // column's curve.
            const int bottom = static_cast<int>(y - (c + 0.5) * r);
            for (int i = 0; i < n; ++i) {
                const int left = static_cast<int>(x + i * dx);
                const auto colour =
                    palette.ValueToColor(Value(result[static_cast<std::size_t>(i) * stride + c]));
                dc.FillRect({left, bottom + height, left + width, bottom},
                            platform::Brush::SolidBrush(colour));
            }
        }
        palette.DrawColorBar(dc, static_cast<int>(x + n * dx + 2000), y,
                             static_cast<int>(std::max(1000.0, 0.3 * H)), 500, 1.0);
    }

    if (settings.showLines || settings.everyScale) {
        const float span = settings.rangeMax - settings.rangeMin;
        // A value difference as large as the colour range becomes 2000 units; an empty range gives
        // flat lines.
        const double gain = span != 0.0f ? 2000.0 / span : 0.0;
        {
            platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, platform::kBlack});
            // Without everyScale only the first voice of each level is drawn, that is the scales
            // 2^j.
            const int step = settings.everyScale ? 1 : std::max(voices, 1);
            for (int c = firstColumn; c < lastColumn; c += step) {
                const int base = static_cast<int>(y - static_cast<double>(c) * r);
                for (int i = 0; i < n; ++i)
                    points[i] = {static_cast<int>(x + i * dx),
                                 static_cast<int>(
                                     base + Value(result[static_cast<std::size_t>(i) * stride + c]) * gain)};
                Polyline(dc, points);
            }
        }
        // Applies Value to the mean coefficient, so power output shows the power of the mean, not
        // the mean of the powers. At y + 2500 the curve lies over the input trace when that is
        // drawn.
        std::vector<float> mean(n);
        for (int i = 0; i < n; ++i)
            mean[i] = Value(result[static_cast<std::size_t>(i) * stride + lastColumn]);
        const auto [lo, hi] = std::minmax_element(mean.begin(), mean.end());
        const float meanSpan = SpanOf(*lo, *hi);
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, 0x0000FF});
        for (int i = 0; i < n; ++i)
            points[i] = {static_cast<int>(x + i * dx),
                         static_cast<int>(y + 2500 + (mean[i] - *hi) * 2000.0 / meanSpan)};
        Polyline(dc, points);
    }

    dc.SetBkColor(platform::kWhite);
    {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, platform::kBlack});
        // The axes run from the centre of column 1 (scale 1) to that of the last scale column,
        // even when firstLevel leaves the first columns empty.
        const int top = static_cast<int>(y - static_cast<double>(r));
        const int length = static_cast<int>(static_cast<double>(lastColumn - 2) * r);
        const double largest = std::log10(std::max(scales[lastColumn - 1], 1e-30f));
        DrawLogAxisAngled(dc, x - 250, top, length, 270.0f, 1, 0, static_cast<int>(largest), "a");
        // Scale a corresponds to the frequency frequencyFactor / (a * sampleStep), so in
        // logarithms the largest scale is subtracted. With 0.32 and a step of 0.01, scale 1 gives
        // 32. The step must be positive.
        const double fTop = std::log10(frequencyFactor / sampleStep);
        DrawLogAxisAngled(dc, static_cast<int>(x + n * dx + 250), top - length, length, 90.0f, -1,
                          static_cast<int>(fTop - largest), static_cast<int>(fTop), "f");
    }

    if (withTrace) {
        platform::ScopedPen pen(dc, platform::Pen{platform::PenStyle::Solid, 10, platform::kBlack});
        const int yF = static_cast<int>(y - static_cast<double>(lastColumn) * r);
        dc.MoveTo(x, yF);
        dc.LineTo(static_cast<int>(x + n * dx), yF);
        // Ticks stand about 1000 units apart but at least one sample; every second one gets its
        // time, counted from the first sample.
        const int tickStep = std::max(1, static_cast<int>(1000.0 / dx));
        const int align = dc.SetTextAlign(platform::TextAlign::Center | platform::TextAlign::Top);
        for (int i = 0, k = 0; i < n; i += tickStep, ++k) {
            const int tx = static_cast<int>(x + i * dx);
            dc.MoveTo(tx, yF);
            dc.LineTo(tx, yF - 150);
            if (k % 2 == 0)
                DrawNumber(dc, tx, yF - 200, i * sampleStep);
        }
        dc.TextOut(static_cast<int>(x + n * dx / 2), yF - 1900, name);
        dc.SetTextAlign(align);
    }
}

// ---------------------------------------------------------------------------------------------

QZ_WaveletMexican::QZ_WaveletMexican(int J, int V) : QZ_Wavelet(J, V) {
    name = "MexicanHat: (1-2x^2)exp(-x^2)";
    frequencyFactor = 0.32f;
    firstLevel = 0;
    SetSupport(-4, 4);
}

// At the support limit, x = 4, the value is only about -3.5e-6, so little is lost by the cut.
QZ_Wavelet::Complex QZ_WaveletMexican::Psi(double x) const {
    return Complex(static_cast<float>((1.0 - 2.0 * x * x) * std::exp(-x * x)), 0.0f);
}

// A wider Gaussian gets a wider support. Sigma must not be zero, as its square is a divisor.
QZ_WaveletGabor::QZ_WaveletGabor(int J, int V, double sigma) : QZ_Wavelet(J, V) {
    name = Format("Gabor:exp(-x^2/%4.1f^2)exp(ix)", sigma);
    shapeParameter = sigma;
    gaborInvSigma2 = 1.0 / (sigma * sigma);
    frequencyFactor = 0.16012f;
    firstLevel = 0;
    if (sigma >= 8)
        SetSupport(-18, 18);
    else if (sigma >= 4)
        SetSupport(-8, 8);
    else
        SetSupport(-5, 5);
}

// The sine is negated, which gives the complex conjugate of the formula in the name, as the
// transform's correlation needs. At the cut the Gaussian has fallen to about 0.004.
QZ_Wavelet::Complex QZ_WaveletGabor::Psi(double x) const {
    if (std::fabs(x) > 2.35619449017 * shapeParameter)
        return {};
    const double g = std::exp(-x * x * gaborInvSigma2);
    return Complex(static_cast<float>(g * std::cos(x)), static_cast<float>(-g * std::sin(x)));
}

QZ_WaveletShannon::QZ_WaveletShannon(int J, int V) : QZ_Wavelet(J, V) {
    name = "Shannon: 2Sinc(2x)-Sinc(x)";
    frequencyFactor = 0.68f;
    // At scale 1 the kernel is sampled at whole x, where it vanishes except at 0, so that scale
    // would merely repeat the input.
    firstLevel = 1;
    SetSupport(-16, 16);
}

QZ_Wavelet::Complex QZ_WaveletShannon::Psi(double x) const {
    if (std::fabs(x) > 15.707963267949)
        return {};
    // The limit of the formula, 2 - 1 = 1; evaluating it at 0 would divide zero by zero.
    if (x == 0.0)
        return Complex(1.0f, 0.0f);
    return Complex(static_cast<float>(std::sin(2 * kPi * x) / (kPi * x) - std::sin(kPi * x) / (kPi * x)),
                   0.0f);
}

QZ_WaveletHarr::QZ_WaveletHarr(int J, int V) : QZ_Wavelet(J, V) {
    name = "Harr";
    frequencyFactor = 0.8f;
    firstLevel = 0;
    SetSupport(0, 1);
}

// Nonzero only from 0 to 1, so a row's coefficient uses its own sample and later ones, not earlier
// ones.
QZ_Wavelet::Complex QZ_WaveletHarr::Psi(double x) const {
    if (x < 0.0 || x > 1.0)
        return {};
    return Complex(x < 0.5 ? 1.0f : -1.0f, 0.0f);
}

QZ_WaveletMorlet::QZ_WaveletMorlet(int J, int V, double f0) : QZ_Wavelet(J, V) {
    name = Format("Morlet: f0=%4.1f", f0);
    shapeParameter = f0;
    frequencyFactor = 0.848f;
    firstLevel = 1;
    SetSupport(-7, 7);
}

// Conjugated like the Gabor kernel, with shapeParameter as the angular frequency. SampleKernel
// stays within the support of 7, so this wider cut matters only for calls with a larger x.
QZ_Wavelet::Complex QZ_WaveletMorlet::Psi(double x) const {
    if (std::fabs(x) > 7.8539816339745)
        return {};
    const double g = std::exp(-x * x / 2.0);
    return Complex(static_cast<float>(g * std::cos(shapeParameter * x)),
                   static_cast<float>(-g * std::sin(shapeParameter * x)));
}

// Matches parts of the name, case-sensitively; a name with none of the known parts gives the
// Mexican hat. The caller owns the result and must check for null, which means out of memory.
std::unique_ptr<QZ_Wavelet> CreateWavelet(const WaveletSettings& s) {
    const std::string& name = s.waveletName;
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    std::unique_ptr<QZ_Wavelet> w;
    try {
        if (has("Gabor"))
            w = std::make_unique<QZ_WaveletGabor>(s.levels, s.voices, s.sigma);
        else if (has("Shannon"))
            w = std::make_unique<QZ_WaveletShannon>(s.levels, s.voices);
        else if (has("Harr"))
            w = std::make_unique<QZ_WaveletHarr>(s.levels, s.voices);
        else if (!has("Morlet"))
            w = std::make_unique<QZ_WaveletMexican>(s.levels, s.voices);
        else
            w = std::make_unique<QZ_WaveletMorlet>(s.levels, s.voices, 5.3);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    w->outputKind = 0;
    if (has("Image"))
        w->outputKind = 1;
    // Tested last, so "Power" wins over "Image" if a name has both; with neither, the real part is
    // shown.
    if (has("Power"))
        w->outputKind = 2;
    return w;
}
