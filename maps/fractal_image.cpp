/*
 * Counts how many steps a point of the complex plane takes to escape and turns the counts into
 * pixel colours. The two image functions map each pixel to a point and call EscapeCount, which
 * picks the iteration by kind. The Mandelbrot kinds share one loop and differ only in the step
 * passed to it, while the Julia kind reads the global JuliaConstant. Rows are computed in
 * parallel, so that constant must not change while an image is being made.
 */
#include "maps/fractal_image.h"

#include <cstddef>

std::complex<double> JuliaConstant(-0.7269, 0.1889);

namespace {

constexpr int kMaxCount = 512;
const double kDefaultWindow[4] = {-2.0, 1.0, -1.5, 1.5};

template <class Step> int Escape(double re, double im, Step step) {
    double x = 0.0, y = 0.0;
    // The test precedes the step, so the count is the index of the first value outside the circle.
    // For c = 1 and the square, 0, 1, 2, 5 gives 3, since 2 lies on the circle and does not count
    // as outside.
    for (int i = 0;; ++i) {
        if (i == kMaxCount)
            return kMaxCount;
        if (x * x + y * y > 4.0)
            return i;
        step(x, y, re, im);
    }
}

} // namespace

int MandelbrotCount2(double re, double im) {
    return Escape(re, im, [](double& x, double& y, double cr, double ci) {
        // The new real part waits in nx because the imaginary part still needs the old x.
        const double nx = cr + x * x - y * y;
        y = ci + 2.0 * x * y;
        x = nx;
    });
}

int MandelbrotCount3(double re, double im) {
    return Escape(re, im, [](double& x, double& y, double cr, double ci) {
        const double nx = cr + x * (x * x - 3.0 * y * y);
        y = ci + y * (3.0 * x * x - y * y);
        x = nx;
    });
}

int MandelbrotCount4(double re, double im) {
    return Escape(re, im, [](double& x, double& y, double cr, double ci) {
        const double x2 = x * x, y2 = y * y;
        const double nx = cr + x2 * x2 + y2 * (y2 - 6.0 * x2);
        y = ci + 4.0 * x * y * (x2 - y2);
        x = nx;
    });
}

int JuliaCount(std::complex<double> z) {
    int i = 0;
    while (std::abs(z) < 2.0 && i < kMaxCount) {
        z = z * z + JuliaConstant;
        ++i;
    }
    return i;
}

int EscapeCount(int kind, double re, double im) {
    switch (kind) {
    case 2:
        return MandelbrotCount2(re, im);
    case 3:
        return MandelbrotCount3(re, im);
    case 4:
        return MandelbrotCount4(re, im);
    default:
        return JuliaCount(std::complex<double>(re, im));
    }
}

int FractalImage(const double* window, unsigned char* bytes, int width, int height, int kind) {
    const double* wnd = window ? window : kDefaultWindow;
    // Dividing by width - 1 puts the first and last pixels exactly on the window's edges; a width
    // of 1 would divide by zero.
    const double reStep = (wnd[1] - wnd[0]) / (width - 1);
    const double imStep = (wnd[3] - wnd[2]) / (height - 1);
    // A width of 5 needs 15 bytes and gets 16.
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bytes + y * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned k =
                static_cast<unsigned>(EscapeCount(kind, x * reStep + wnd[0], y * imStep + wnd[2]));
            // The colours repeat every 32 counts, and points that reach the limit of 512 come out
            // black, as does a count of 0.
            row[3 * x] = static_cast<unsigned char>((k * 32) % 256);
            row[3 * x + 1] = static_cast<unsigned char>((k * 16) % 256);
            row[3 * x + 2] = static_cast<unsigned char>((k * 8) % 256);
        }
    }
    return 1;
}

int FractalColours(const double* window, const void*, float** rows, int width, int height, int kind) {
    const double* wnd = window ? window : kDefaultWindow;
    const double reStep = (wnd[1] - wnd[0]) / (width - 1);
    const double imStep = (wnd[3] - wnd[2]) / (height - 1);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < height; ++y) {
        float* row = rows[y];
        for (int x = 0; x < width; ++x) {
            const int k = EscapeCount(kind, x * reStep + wnd[0], y * imStep + wnd[2]);
            // Equals the byte image's k * 32 modulo 256, scaled by 255; the largest value is 224 /
            // 255.
            row[3 * x] = (k % 8) * 32 / 255.0f;
            row[3 * x + 1] = (k % 16) * 16 / 255.0f;
            row[3 * x + 2] = (k % 32) * 8 / 255.0f;
        }
    }
    return 1;
}
