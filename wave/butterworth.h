#pragma once
// Recursive Butterworth filters designed from tolerance specifications by the bilinear transform.
//
// Frequencies are normalised (Hz times the sample interval; 0.5 is Nyquist). The order follows from the
// pass and stop edges and two tolerances: with pa the smaller and sa the larger of |ap| and |as| (0.5 and
// 5.0 when 0), the power response is about 1/(1 + pa^2) at the pass edge and 1/(1 + sa^2) at the stop edge.
//
// Section j holds (h0, h1, h2, h3) at 4j..4j+3 and computes
//     y(i) = x(i) + h0 x(i-1) + h1 x(i-2) - h2 y(i-1) - h3 y(i-2);
// the cascade's output is the last section's output times the overall gain.

#include <memory>

constexpr int kButterSectionDoubles = 256;                    // size of a sections array
constexpr int kButterMaxSections = kButterSectionDoubles / 4; // 64

// Designers: fill sections (kButterSectionDoubles doubles), the overall gain, the section count and the
// Butterworth order. Return 1 on success, 0 for invalid edges (zero, equal, at or above Nyquist, a third
// edge not outside the pair) or an order above 127 (low- and high-pass) or 64 (band designs), the limit
// of the kButterMaxSections sections.
int ButterLowPass(double* sections, double* gain, int* count, int* order, double edgeA, double edgeB,
                  double ap, double as);
int ButterHighPass(double* sections, double* gain, int* count, int* order, double edgeA, double edgeB,
                   double ap, double as);
// Pass edges 1 and 2, stop edge 3.
int ButterBandPass(double* sections, double* gain, int* count, int* order, double edge1, double edge2,
                   double edge3, double ap, double as);
// Stop edges 1 and 2, pass edge 3.
int ButterBandStop(double* sections, double* gain, int* count, int* order, double edge1, double edge2,
                   double edge3, double ap, double as);
// Band-pass fl..fh with stop edge fs (moved to 1.3 fh when below fh, at most 0.5) and 10% tolerances.
int ButterBandPassDefault(double* sections, int* count, double* gain, double fl, double fh, double fs);

// Runs the cascade from in into out (in == out allowed); returns n. direction < 0 runs from the last
// sample to the first. Values stay in double between sections and the gain is spread evenly over them,
// so that steep designs, whose sections alone amplify by many orders of magnitude, do not overflow; the
// stored output is rounded to float precision.
int FilterCascade(const double* in, double* out, int n, const double* sections, int count, double gain,
                  int direction);
int FilterCascadeForward(const double* in, double* out, int n, const double* sections, int count,
                         double gain);
// The sections alone, without gain and without rounding.
int FilterCascadeExact(const double* in, double* out, int n, const double* sections, int count,
                       int direction);

// One section (h = its four coefficients) from in into out (in == out allowed), zero-started state kept in
// double. The stored value is the output times scale; FilterSection rounds it to float precision.
void FilterSection(const double* in, double* out, int n, const double* h, int direction, double scale = 1.0);
void FilterSectionExact(const double* in, double* out, int n, const double* h, int direction,
                        double scale = 1.0);

// Power response and phase lag (radians, -pi..pi) at normalised frequencies f0 + i df, i = 0..points-1.
void FilterResponse(const double* sections, int count, double gain, double f0, double df, double* power,
                    double* phase, int points);

class QZ_ButterworthFilter {
public:
    QZ_ButterworthFilter();
    QZ_ButterworthFilter(const QZ_ButterworthFilter& other);
    QZ_ButterworthFilter& operator=(const QZ_ButterworthFilter& other);
    ~QZ_ButterworthFilter();

    // type 0 low-pass (edges p3, p4), 1 high-pass (p1, p2), 2 band-pass (pass p2, p3, stop p4),
    // 3 band-stop (stop p2, p3, pass p4); p5, p6 the tolerances. Returns the section count, 0 on failure.
    int Design(int type, float p1, float p2, float p3, float p4, float p5, float p6);
    // Filters n samples from in into out (may be the same array). 1, or 0 without a valid design.
    int Apply(const float* in, float* out, int n);
    int ApplyInPlace(float* data, int n);
    int ApplyDouble(const double* in, double* out, int n);
    // Band-pass fl..fh, stop edge fs, 10% tolerances; keeps designArgs and type.
    int DesignBandPassDefault(float fl, float fh, float fs);
    // One damped-oscillator section with e = a c (angular frequency times sample interval) and damping b;
    // leaves sectionCount and gain alone. Returns 1 (0 only when the sections array cannot be allocated).
    int SetSingleSection(float a, float b, float c);

    // Power response at (i + 1) * 0.5 / responseLength, i = 0..responseLength-1; null before a design.
    const double* GetResponse() const { return powerResponse.get(); }
    int GetResponseCount() const { return responseLength; }

    float designArgs[6] = {0, 0, 0, 0, 0, 0};
    int reserved = -1;
    int type = 0;
    std::unique_ptr<double[]> sections;      // kButterSectionDoubles, from the first design
    std::unique_ptr<double[]> powerResponse; // responseLength, from the first successful design
    std::unique_ptr<double[]> phaseResponse; // responseLength
    double gain = 1.0;
    int sectionCount = 0;
    int order = 0;
    const int responseLength = 1024;

private:
    bool EnsureSections();
    bool ComputeResponse();
    // The designed sections' gain, count and order taken, the response computed; the section count,
    // or 0 (no design) when the response arrays cannot be had.
    int AdoptDesign(double designGain, int count, int designOrder);
};
