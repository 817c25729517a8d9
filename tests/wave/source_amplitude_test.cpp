/*
 * Compares the modelled source spectrum amplitude with an independent calculation in double
 * precision. Expected multiplies the source level, the corner-frequency shape, the attenuation
 * along the path, the kappa decay and the geometric spreading, while each test supplies the Q,
 * velocity and spreading it expects the model to choose. The model also hands back the attenuation
 * and the shape factor, so these can be checked separately. With a positive Qp0 the options alone
 * give Q; with a negative one it is looked up in a SAC header.
 */
#include "wave/source_amplitude.h"

#include "wave/sac_header.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The expected numbers in the tests depend on these values: Q for S is Qp0 / QpQs = 200 / 2 = 100.
// Velocities and R0 are in kilometres, whereas the distance passed to the model is in metres, so
// R0 = 50 appears there as 5e4.
SourceSpectrumOptions Options() {
    SourceSpectrumOptions o;
    o.Qp0 = 200;
    o.alfa = 0.5f;
    o.QpQs = 2;
    o.Vp = 6;
    o.Vs = 3.5f;
    o.Vg = 3.2f;
    o.density = 2700;
    o.gamma = 2;
    o.kappa = 0.02f;
    o.R0 = 50;
    o.phase = 1;
    return o;
}

// The model written out from its definition, in double.
double Expected(double Mw, double fc, double n, double R, double f, double q0, double beta, double G,
                const SourceSpectrumOptions& o) {
    const double pi = 3.14159265358979323846;
    // Moment from magnitude, in newton metres: Mw = 3 gives 10^13.55, about 3.5e13.
    const double m0 = std::pow(10.0, 1.5 * Mw + 9.05);
    const double level = 1000.0 * m0 / (4.0 * pi * 0.83 * o.density * std::pow(beta * 1000.0, 3));
    // Q grows with frequency as q0 * f^alfa. The travel time uses Vg, not the wave speed beta:
    // 100000 m at 3.2 km/s is 31.25 s.
    const double att = std::exp(-pi * (R / (o.Vg * 1000.0)) * f / (q0 * std::pow(f, o.alfa)));
    // Flat well below fc, falling as f^-n well above it; gamma sets how sharp the bend is.
    const double shape = std::pow(std::pow(f / fc, n * o.gamma) + 1.0, -1.0 / o.gamma);
    return shape * level * att * std::exp(-pi * o.kappa * f) * G;
}

} // namespace

TEST(SourceModelAmplitude, PAndSWavesWithSpreadingAndQ) {
    QZ_WaveData record;
    SourceSpectrumOptions o = Options();
    float att = 0, shape = 0;
    struct Case {
        // P spreads as 1 / R at any distance here. The other phases switch beyond R0 to 1 / sqrt(R
        // * R0), which equals 1 / R at R = R0, so the amplitude has no step there.
        int phase;
        float R, f;
        double q0, beta, G;
    } cases[] = {
        {1, 100000.0f, 5.0f, 200.0, 6.0, 1.0 / 100000.0}, // P ignores the crossover distance
        {1, 20000.0f, 1.0f, 200.0, 6.0, 1.0 / 20000.0},
        {2, 20000.0f, 5.0f, 100.0, 3.5, 1.0 / 20000.0},               // S inside R0
        {2, 100000.0f, 5.0f, 100.0, 3.5, 1.0 / std::sqrt(1e5 * 5e4)}, // S beyond R0
        {3, 100000.0f, 2.0f, 100.0, 3.5, 1.0 / std::sqrt(1e5 * 5e4)},
    };
    for (const Case& c : cases) {
        o.phase = c.phase;
        const float a = SourceModelAmplitude(record, o, 3.0f, 4.0f, 2.0f, c.R, c.f, att, shape, nullptr);
        const double e = Expected(3.0, 4.0, 2.0, c.R, c.f, c.q0, c.beta, c.G, o);
        // The amplitudes are compared as a ratio, because an absolute tolerance would mean little
        // across such different sizes.
        EXPECT_NEAR(a / e, 1.0, 1e-5) << c.phase << " " << c.R;
        EXPECT_NEAR(shape, std::pow(std::pow(c.f / 4.0, 4.0) + 1.0, -0.5), 1e-6);
    }
}

TEST(SourceModelAmplitude, ShapeFactorLimits) {
    QZ_WaveData record;
    const SourceSpectrumOptions o = Options();
    float att = 0, shape = 0;
    SourceModelAmplitude(record, o, 2.0f, 10.0f, 2.0f, 1000.0f, 10.0f, att, shape, nullptr);
    EXPECT_NEAR(shape, std::pow(2.0, -1.0 / o.gamma), 1e-6); // f = fc
    // At f / fc = 0.0001 the power term is 1e-16 and vanishes beside 1, so the shape is 1.
    SourceModelAmplitude(record, o, 2.0f, 10.0f, 2.0f, 1000.0f, 0.001f, att, shape, nullptr);
    EXPECT_NEAR(shape, 1.0, 1e-6);
    EXPECT_GT(att, 0.0f);
    EXPECT_LE(att, 1.0f);
}

TEST(SourceModelAmplitude, NegativeQ0TakesQFromTheSacHeader) {
    QZ_WaveData record;
    // Only trace 0 is given a SAC header below; trace 1 stays without one to exercise the fallback
    // to |Qp0|.
    ASSERT_TRUE(record.AddTrace(std::make_unique<QZ_WaveTrace>(16)));
    ASSERT_TRUE(record.AddTrace(std::make_unique<QZ_WaveTrace>(16)));
    SacHeader h = InitSacHeader(0.01f, 16, 0.0f);
    *SacFloatWord(h, 63) = 400.0f;
    *SacFloatWord(h, 64) = 0.0f; // not positive: |Qp0| / (Qp/Qs)
    record.GetTrace(0)->SetSacHeader(h);

    SourceSpectrumOptions o = Options();
    o.Qp0 = -200;
    float att = 0, shape = 0;
    // Changes the phase in the shared options and returns the attenuation the model wrote, the
    // only output that shows which Q was used.
    auto attenuationWith = [&](int phase, const QZ_WaveTrace* t) {
        o.phase = phase;
        SourceModelAmplitude(record, o, 3.0f, 4.0f, 2.0f, 50000.0f, 8.0f, att, shape, t);
        return att;
    };
    auto expectedAtt = [&](double q0) {
        return std::exp(-3.14159265358979323846 * (50000.0 / 3200.0) * 8.0 / (q0 * std::pow(8.0, 0.5)));
    };
    // Without a trace argument the record's trace 0 supplies the header. Q = 400 gives exp(-pi *
    // 15.625 * 8 / (400 * 2.828)), about 0.707.
    EXPECT_NEAR(attenuationWith(1, nullptr), expectedAtt(400.0), 1e-6);            // trace 0, word 63
    EXPECT_NEAR(attenuationWith(2, nullptr), expectedAtt(100.0), 1e-6);            // word 64 unset
    EXPECT_NEAR(attenuationWith(1, record.GetTrace(1)), expectedAtt(200.0), 1e-6); // no SAC header
    *SacFloatWord(*record.GetTrace(0)->GetSacHeader(), 63) = -5.0f;
    // A negative header value counts as unset, just like zero, so Q returns to |Qp0| = 200.
    EXPECT_NEAR(attenuationWith(1, nullptr), expectedAtt(200.0), 1e-6);
}
