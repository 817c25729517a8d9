#pragma once
// One-dimensional spectral routines in the classic in-place calling conventions, in double and float.
//
// Complex series: N values as 2N numbers, real and imaginary parts alternating. N must be a power of
// two; nothing checks it. Sign +1 computes X_f = sum_k x_k exp(+2 pi i f k / N), sign -1 uses
// exp(-2 pi i f k / N); nothing is scaled, so +1 followed by -1 returns N times the data.
// Packed real spectrum (RealFFT of 2n reals, sign +1): [0] the value at frequency 0, [1] the real value
// at the Nyquist frequency n, [2k], [2k+1] real and imaginary parts at frequency k = 1 .. n-1.

class QZ_FFT {
public:
    QZ_FFT() {}
    ~QZ_FFT() {}

    // Complex FFT of nn complex values in place.
    static void Four1(double* data, int nn, int sign);
    static void Four1(float* data, int nn, int sign);

    // FFT of 2n reals in place, packed as above; sign -1 is the inverse and returns n times the data.
    static void RealFFT(double* data, int n, int sign);
    static void RealFFT(float* data, int n, int sign);

    // The full complex spectra (2n each) of the real series data1 and data2 (n each).
    static void TwoFFT(const double* data1, const double* data2, double* fft1, double* fft2, int n);
    static void TwoFFT(const float* data1, const float* data2, float* fft1, float* fft2, int n);

    // Segment-averaged power spectrum into p[0 .. m-1] (p[j] at j / (2m) cycles per sample): k passes,
    // each transforming two windowed segments of 2m values read one after the other from data
    // (4km values; (2k + 1)m with overlap != 0). Window 0 Bartlett, 2 Welch, other square. With
    // normalise != 0, p[1 .. m-1] are divided by their largest value.
    static void Spectrum(const double* data, double* p, int m, int k, int overlap, int window, int normalise);
    static void Spectrum(const float* data, float* p, int m, int k, int overlap, int window, int normalise);
    // Weight of point j (1-based) with a = m - 0.5, b = 1 / (m + 0.5).
    static double Window(int j, double a, double b, int window);

    // Convolution (sign 1) or deconvolution (sign -1) with a response of odd length m held in an array
    // of n (zero lag first, then positive, then negative lags; the array is rearranged); result 2n.
    static void ConvolveResponse(const double* data, int n, double* response, int m, int sign,
                                 double* result);
    static void ConvolveResponse(const float* data, int n, float* response, int m, int sign, float* result);
    // The same with a response already in wrap-around order over n points. Deconvolution gives 0 at a
    // frequency where the response's transform vanishes.
    static void Convolve(const double* data, const double* response, int n, int sign, double* result);
    static void Convolve(const float* data, const float* response, int n, int sign, float* result);

    // Correlation over the largest power of two N <= n: result[j] = sum_k data1[j + k] data2[k], negative
    // lags wrapped to the end (lag -1 at N - 1); result needs max(n, N + 2) places; N .. n-1 become 0.
    static void Correlate(const double* data1, const double* data2, int n, double* result);
    static void Correlate(const float* data1, const float* data2, int n, float* result);

    // Causal FIR filter in place: y_j = sum_k c[k] x_(j-k), x before the start being 0.
    static void FirFilter(const double* c, int m, double* data, int n);
    static void FirFilter(const float* c, int m, float* data, int n);

    // Multidimensional complex FFT in place; row-major, the last of the ndim lengths varies fastest.
    static void FourN(double* data, const int* lengths, int ndim, int sign);
    static void FourN(float* data, const int* lengths, int ndim, int sign);

    // Resampling by p/q in the frequency domain over L = the smallest power of two >= n. Returns the
    // new length L2 (the smallest power of two >= round(L p / q)); data must hold max(n, L2) values.
    static int Resample(double* data, int n, int p, int q);
    static int Resample(float* data, int n, int p, int q);
};

// -|a| when b < 0, else |a|.
double CopySign(double a, double b);

namespace kelmu_fft {
// Test seam: 0 keeps the complex transform on its SSE2 kernels, 1 allows AVX and 2 AVX-512 where the
// processor has them, a negative value restores the automatic choice. The results are the same numbers
// either way.
void SetSimdLevel(int level);
} // namespace kelmu_fft
