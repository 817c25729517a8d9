#pragma once
// Continuous wavelet transform of a trace window by direct correlation with a sampled mother wavelet,
// over octaves and voices, and its scalogram drawing. QZ_Wavelet is the transform; its subclasses
// supply the mother wavelets.
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DC;
}

// The wavelet settings the document keeps.
struct WaveletSettings {
    std::string waveletName; // chooses the wavelet and the output kind
    int levels = 8;          // octaves
    int voices = 4;          // voices per octave
    float sigma = 2.0f;      // Gabor width
    int showImage = 1;
    int showLines = 1;
    float rangeMin = -1.0f; // colour and line scale range
    float rangeMax = 1.0f;
    int plotWidth = 100; // mm
    int plotHeight = 120;
    int everyScale = 0; // line plots for every scale (1) or one per octave (0)
    int palette = 0;    // colour-scale index of QZ_Pal1C
};

void InitWaveletSettings(WaveletSettings& settings);

constexpr int kWaveletNameCount = 10;
extern const char* const WaveletNames[kWaveletNameCount];

class QZ_Wavelet {
public:
    using Complex = std::complex<float>;

    QZ_Wavelet(int levels, int voices);
    virtual ~QZ_Wavelet();
    QZ_Wavelet(const QZ_Wavelet&) = delete;
    QZ_Wavelet& operator=(const QZ_Wavelet&) = delete;

    // Releases result, kernel, scales and input.
    virtual void FreeBuffers();
    // The mother wavelet at x (its own argument).
    virtual Complex Psi(double x) const = 0;
    // input = samples x gain plus one Gaussian deviate per sample.
    virtual void SetInputWithNoise(const double* samples, int count, double interval, double gain);
    // input = samples x gain.
    virtual void SetInput(const float* samples, int count, float interval, float gain);
    // The transform of the input into result; false when the result cannot be allocated.
    virtual bool Transform();
    // New octave and voice counts; the kernel and scale tables are rebuilt for them.
    virtual void SetLevels(int J, int V);
    // Samples Psi((lo + k) / s) for k = 0 .. hi - lo with lo = trunc(supportMin s), hi = trunc(supportMax s).
    virtual bool SampleKernel(double s, int& lo, int& hi);

    // The scalogram at (x, y) (0.01 mm, y up): optionally the input above it, the colour image of the
    // scales, line plots per scale, the mean over scales, the scale and pseudo-frequency axes.
    // Nothing without an input and a transform.
    void DrawScalogram(platform::DC& dc, int x, int y, const WaveletSettings& settings, bool withTrace);

    // Value of result row m, column c (column 0 holds the input; lastColumn the mean over scales).
    Complex At(int m, int c) const { return result[static_cast<std::size_t>(m) * (lastColumn + 1) + c]; }
    bool HasResult() const { return !result.empty(); }
    // Value drawn for a result entry by outputKind: real part, imaginary part or power.
    float Value(Complex z) const;

    std::string name;
    int firstLevel = 0;
    int levels = 0;
    int voices = 0;
    int supportMin = -4;
    int supportMax = 4;
    int firstColumn = 1;
    int lastColumn = 1;
    int transformCount = 0;
    int outputKind = 0; // 0 real, 1 imaginary, 2 power
    int kernelLength = 0;
    float sampleStep = 0.0f;
    int inputCount = 0;
    std::vector<float> input;
    std::vector<Complex> kernel;
    std::vector<Complex> result; // inputCount rows x (lastColumn + 1)
    std::vector<float> scales;   // V (J + 1) + 4
    float frequencyFactor = 0.5f;
    double shapeParameter = 0.0;
    double gaborInvSigma2 = 0.0;

protected:
    // Support of the subclass's mother wavelet; sizes the kernel table for it.
    void SetSupport(int lo, int hi);
    void RebuildTables();
};

class QZ_WaveletMexican : public QZ_Wavelet {
public:
    QZ_WaveletMexican(int levels, int voices);
    Complex Psi(double x) const override;
};

class QZ_WaveletGabor : public QZ_Wavelet {
public:
    QZ_WaveletGabor(int levels, int voices, double sigma);
    Complex Psi(double x) const override;
};

class QZ_WaveletShannon : public QZ_Wavelet {
public:
    QZ_WaveletShannon(int levels, int voices);
    Complex Psi(double x) const override;
};

class QZ_WaveletHarr : public QZ_Wavelet {
public:
    QZ_WaveletHarr(int levels, int voices);
    Complex Psi(double x) const override;
};

class QZ_WaveletMorlet : public QZ_Wavelet {
public:
    QZ_WaveletMorlet(int levels, int voices, double f0);
    Complex Psi(double x) const override;
};

// A wavelet chosen by substrings of the settings' name ("Gabor", "Shannon", "Harr", then the Mexican
// hat unless the name holds "Morlet", which gives f0 = 5.3); output kind 1 for "Image", 2 for "Power".
// Null when memory runs out.
std::unique_ptr<QZ_Wavelet> CreateWavelet(const WaveletSettings& settings);
