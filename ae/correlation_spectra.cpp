#include "ae/correlation_spectra.h"

#include "core/fft.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// A window whose energy falls below this share of its block's is summed in the time domain: the spectral
// cross sum carries an error of about 1e-15 of the block's scale, which must stay far below a float's
// resolution of the normalised value.
constexpr double kTinyShare = 1e-9;

float Quotient(double cross, double ex, double ey) {
    return ex > 0.0 && ey > 0.0 ? static_cast<float>(cross / std::sqrt(ex * ey)) : 0.0f;
}

// The time-domain sums of one lag. Kept out of line, so that every caller gets the same vector reduction
// and with it the same numbers.
__attribute__((noinline)) double PlainCross(const float* xl, const float* y, int w) {
    double cross = 0.0;
#pragma omp simd reduction(+ : cross)
    for (int i = 0; i < w; ++i)
        cross += static_cast<double>(xl[i]) * y[i];
    return cross;
}

__attribute__((noinline)) void PearsonSums(const float* xl, const float* y, int w, double mx, double my,
                                           double& crossOut, double& exOut) {
    double cross = 0.0, ex = 0.0;
#pragma omp simd reduction(+ : cross, ex)
    for (int i = 0; i < w; ++i) {
        const double d = xl[i] - mx;
        cross += d * (y[i] - my);
        ex += d * d;
    }
    crossOut = cross;
    exOut = ex;
}

// The starting sums of a row: template energy (and mean), the first window's energy (plain) or mean.
struct RowStart {
    double ey = 0.0, ex = 0.0, my = 0.0, mx = 0.0;
};

RowStart StartOf(const float* x, const float* y, int w, int demean) {
    RowStart s;
    if (demean == 0) {
        for (int i = 0; i < w; ++i) {
            s.ey += static_cast<double>(y[i]) * y[i];
            s.ex += static_cast<double>(x[i]) * x[i];
        }
        return s;
    }
    for (int i = 0; i < w; ++i) {
        s.my += y[i];
        s.mx += x[i];
    }
    s.my /= w;
    s.mx /= w;
    for (int i = 0; i < w; ++i)
        s.ey += (y[i] - s.my) * (y[i] - s.my);
    return s;
}

// Scratch of one thread: the template's spectrum and one block's product.
std::vector<double>& Scratch(int which) {
    thread_local std::vector<double> buffers[2];
    return buffers[which];
}

} // namespace

void CorrelationRow(const float* x, const float* y, int w, int lags, int demean, float* out) {
    if (lags <= 0)
        return;
    if (w <= 0) {
        std::fill(out, out + lags, 0.0f);
        return;
    }
    RowStart s = StartOf(x, y, w, demean);
    if (demean == 0) {
        for (int l = 0; l < lags; ++l) {
            if (l > 0) {
                s.ex -= static_cast<double>(x[l - 1]) * x[l - 1];
                s.ex += static_cast<double>(x[l - 1 + w]) * x[l - 1 + w];
            }
            out[l] = Quotient(PlainCross(x + l, y, w), s.ex, s.ey);
        }
        return;
    }
    for (int l = 0; l < lags; ++l) {
        if (l > 0)
            s.mx += (static_cast<double>(x[l - 1 + w]) - x[l - 1]) / w;
        double cross = 0.0, ex = 0.0;
        PearsonSums(x + l, y, w, s.mx, s.my, cross, ex);
        out[l] = Quotient(cross, ex, s.ey);
    }
}

int CorrelationSpectra::BlockLength(int w) {
    // The length whose transform costs least per lag it yields, L log L / (L - w + 1).
    int best = 64;
    double bestCost = 1e300;
    for (int bits = 6; bits <= 16; ++bits) {
        const int length = 1 << bits;
        if (length < 2 * w)
            continue;
        const double cost = static_cast<double>(length) * bits / (length - w + 1);
        if (cost < bestCost * 0.98) { // a longer block must pay clearly: it fills more cache
            best = length;
            bestCost = cost;
        }
    }
    return bestCost < 1e300 ? best : 1 << 16;
}

bool CorrelationSpectra::Build(const float* x, std::int64_t count, int w, int demean) {
    const std::int64_t blocks = Reserve(x, count, w, demean);
#pragma omp parallel for schedule(static)
    for (std::int64_t b = 0; b < blocks; ++b)
        MakeBlock(b);
    return blocks > 0;
}

std::int64_t CorrelationSpectra::Reserve(const float* x, std::int64_t count, int w, int demean) {
    blocks_ = 0;
    if (!x || w < 1 || count < w || 2LL * w > (1 << 16)) {
        Release();
        return 0;
    }
    const int length = BlockLength(w);
    const int step = length - w + 1;
    const std::int64_t lags = count - w + 1;
    const std::int64_t blocks = (lags + step - 1) / step;
    // The buffers of the series before are kept when they hold this one: a detector builds spectra of
    // every record it scans, and fresh pages cost more than the transforms of a short record.
    const std::size_t values = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(length);
    if (values > spectraCapacity_ || static_cast<std::size_t>(blocks) > blockCapacity_) {
        Release();
        spectra_.reset(new (std::nothrow) double[values]);
        energy_.reset(new (std::nothrow) double[static_cast<std::size_t>(blocks)]);
        shift_.reset(new (std::nothrow) double[static_cast<std::size_t>(blocks)]);
        if (!spectra_ || !energy_ || !shift_) {
            Release();
            return 0;
        }
        spectraCapacity_ = values;
        blockCapacity_ = static_cast<std::size_t>(blocks);
    }
    x_ = x;
    count_ = count;
    w_ = w;
    demean_ = demean;
    length_ = length;
    step_ = step;
    blocks_ = blocks;
    return blocks;
}

void CorrelationSpectra::Release() {
    blocks_ = 0;
    spectra_.reset();
    energy_.reset();
    shift_.reset();
    spectraCapacity_ = blockCapacity_ = 0;
}

void CorrelationSpectra::MakeBlock(std::int64_t b) {
    if (b < 0 || b >= blocks_)
        return;
    const int length = length_;
    double* d = spectra_.get() + static_cast<std::size_t>(b) * length;
    const std::int64_t start = b * step_;
    const int used = static_cast<int>(std::min<std::int64_t>(length, count_ - start));
    const float* x = x_ + start;
    // The Pearson form takes the block's mean off first: the spectral sums then keep their digits when
    // the series rides on a large offset (the correlation with a centred window is unchanged).
    double shift = 0.0;
    if (demean_ != 0) {
        for (int i = 0; i < used; ++i)
            shift += x[i];
        shift /= used;
    }
    double energy = 0.0;
    for (int i = 0; i < used; ++i) {
        d[i] = x[i] - shift;
        energy += d[i] * d[i];
    }
    std::fill(d + used, d + length, 0.0);
    QZ_FFT::RealFFT(d, length / 2, 1);
    energy_[b] = energy;
    shift_[b] = shift;
}

void CorrelationSpectra::Row(const float* y, std::int64_t start, int lags, float* out) const {
    if (lags <= 0)
        return;
    if (!IsBuilt() || start < 0 || start + lags + w_ - 1 > count_) {
        std::fill(out, out + lags, 0.0f);
        return;
    }
    const int w = w_, length = length_, step = step_;
    const float* x = x_ + start;
    RowStart s = StartOf(x, y, w, demean_);
    std::vector<double>& tpl = Scratch(0);
    std::vector<double>& work = Scratch(1);
    tpl.assign(static_cast<std::size_t>(length), 0.0);
    work.resize(static_cast<std::size_t>(length));
    for (int i = 0; i < w; ++i)
        tpl[i] = demean_ == 0 ? static_cast<double>(y[i]) : y[i] - s.my;
    QZ_FFT::RealFFT(tpl.data(), length / 2, 1);
    // The inverse real transform returns L / 2 times the circular correlation.
    const double scale = 2.0 / length;
    // Pearson sums of the window about the block's shift, begun afresh in every block.
    double sumX = 0.0, sumXX = 0.0;
    for (int l = 0; l < lags;) {
        const std::int64_t p = start + l;
        const std::int64_t b = p / step;
        const std::int64_t blockStart = b * step;
        const int end = static_cast<int>(std::min<std::int64_t>(lags, blockStart + step - start));
        // This block's spectrum times the template's conjugate, back to the lags.
        const double* X = spectra_.get() + static_cast<std::size_t>(b) * length;
        work[0] = X[0] * tpl[0];
        work[1] = X[1] * tpl[1];
        for (int k = 2; k < length; k += 2) {
            const double xr = X[k], xi = X[k + 1], yr = tpl[k], yi = tpl[k + 1];
            work[k] = xr * yr + xi * yi;
            work[k + 1] = xi * yr - xr * yi;
        }
        QZ_FFT::RealFFT(work.data(), length / 2, -1);
        const double tiny = kTinyShare * energy_[b];
        const double shift = shift_[b];
        if (demean_ != 0) {
            sumX = sumXX = 0.0;
            for (int i = 0; i < w; ++i) {
                const double v = x[l + i] - shift;
                sumX += v;
                sumXX += v * v;
            }
        }
        for (const int blockFirst = l; l < end; ++l) {
            const double cross = work[static_cast<std::size_t>(start + l - blockStart)] * scale;
            if (demean_ == 0) {
                if (l > 0) {
                    s.ex -= static_cast<double>(x[l - 1]) * x[l - 1];
                    s.ex += static_cast<double>(x[l - 1 + w]) * x[l - 1 + w];
                }
                out[l] =
                    s.ex > tiny ? Quotient(cross, s.ex, s.ey) : Quotient(PlainCross(x + l, y, w), s.ex, s.ey);
                continue;
            }
            if (l > 0)
                s.mx += (static_cast<double>(x[l - 1 + w]) - x[l - 1]) / w;
            if (l > blockFirst) { // slid on within the block
                const double gone = x[l - 1] - shift, come = x[l - 1 + w] - shift;
                sumX += come - gone;
                sumXX += come * come - gone * gone;
            }
            const double ex = sumXX - sumX * sumX / w;
            if (ex > tiny) {
                out[l] = Quotient(cross, ex, s.ey);
            } else {
                double direct = 0.0, exDirect = 0.0;
                PearsonSums(x + l, y, w, s.mx, s.my, direct, exDirect);
                out[l] = Quotient(direct, exDirect, s.ey);
            }
        }
    }
}
