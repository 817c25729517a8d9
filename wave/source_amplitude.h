#pragma once
// The modelled far-field source spectrum of one station at one frequency: moment from Mw, a
// generalised Brune corner shape, frequency-dependent Q, a site kappa term and geometric spreading.
#include <cstdint>

class QZ_WaveData;
class QZ_WaveTrace;

// The options of the source-spectrum analyses, 33 words in this order (float unless int).
struct SourceSpectrumOptions {
    float pWindowStart = 0; // s, relative to the P arrival t1
    float pWindowEnd = 0;   // s
    float sWindowStart = 0; // s, relative to the S arrival t2
    float sWindowEnd = 0;   // s
    float snMinimum = 0;    // traces below are skipped
    float maxDistance = 0;  // km
    float Qp0 = 0;          // Q at 1 Hz for P; negative: per trace from the SAC header
    float alfa = 0;         // Q(f) = Q0 f^alfa
    float QpQs = 1;         // Q for S is Q0 divided by this
    float Vp = 0;           // km/s
    float Vs = 0;           // km/s
    float Vg = 0;           // km/s, group velocity of the attenuation term
    float VrVs = 0;         // rupture velocity as a fraction of Vs
    float density = 0;
    float fmin = 0; // Hz
    float fmax = 0; // Hz
    float unused16 = 0;
    float unused17 = 0;
    float gamma = 1; // sharpness exponent of the source shape
    float n = 2;     // high-frequency fall-off exponent
    float kappa = 0; // s
    float R0 = 0;    // km, crossover distance of the S-wave spreading
    float taper = 0;
    std::int32_t coefficientTable = 0;
    std::int32_t phase = 1; // 1 P, 2 S, 3 both; bit value 2 means S waves
    std::int32_t statistics = 0;
    std::int32_t minimumTraces = 0;
    std::int32_t fitMode = 2;
    std::int32_t band = 0;
    std::int32_t components = 0;
    std::int32_t spectrumKind = 0;
    std::int32_t traceChoice = 0;
    std::int32_t smoothing = 0;
};

// The modelled displacement amplitude at frequency f (Hz) for magnitude Mw, corner frequency fc and
// fall-off n at distance R (m); the attenuation and shape factors go to their out arguments. With a
// negative Qp0 the Q of the trace (trace 0 of the record when none is given) comes from SAC float word
// 63 (P) or 64 (S) when that is positive; a trace without a SAC header falls back to |Qp0|.
float SourceModelAmplitude(const QZ_WaveData& record, const SourceSpectrumOptions& options, float Mw,
                           float fc, float n, float R, float f, float& attenuation, float& shape,
                           const QZ_WaveTrace* trace);
