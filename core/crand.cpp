/*
 * Draws uniform, Poisson and von Mises deviates from one generator shared by the process. Each
 * draw advances that state, so the order and number of calls decide what later callers get. Access
 * takes no lock, so threads work on copies from KelmuRandShared and KelmuRandDiscard then moves
 * the original on.
 */
#include "core/crand.h"

#include "core/math_constants.h"

#include <cmath>
#include <ctime>

namespace {
KelmuRandom15 g_shared;
}

void KelmuSrand(std::uint32_t seed) {
    g_shared.Seed(seed);
}
int KelmuRand() {
    return g_shared.Next();
}
KelmuRandom15 KelmuRandShared() {
    return g_shared;
}
void KelmuRandDiscard(std::uint64_t count) {
    g_shared.Discard(count);
}

// The deviates draw only from the shared generator, so seeding it is all there is to seed.
void SeedRandom() {
    KelmuSrand(static_cast<std::uint32_t>(std::time(nullptr)));
}

double RandUniform(double a, double b) {
    return a + KelmuRand() * (b - a) / 32768.0;
}

double RandUnit() {
    return KelmuRand() / 32768.0;
}

void FillRandUniform(double a, double b, float* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(a + KelmuRand() * (b - a) / 32768.0);
}

void FillRandUniformD(double a, double b, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = a + KelmuRand() * (b - a) / 32768.0;
}

// Counts how many uniforms can be multiplied before the product falls to exp(-lambda), summing
// logs instead. A draw of 0 gives minus infinity and ends the loop; lambda <= 0 returns 0.
int RandPoisson(double lambda) {
    double x = lambda;
    int k = 0;
    do {
        x += std::log(RandUniform(0.0, 1.0));
        ++k;
    } while (x > 0.0);
    return k - 1;
}

double RandVonMises(double mu, double kappa) {
    // At kappa = 0, rho would be 0/0.
    const double k = kappa < 1e-6 ? 1e-6 : kappa;
    const double tau = 1.0 + std::sqrt(1.0 + 4.0 * k * k);
    const double rho = (tau - std::sqrt(2.0 * tau)) / (2.0 * k);
    const double r = (1.0 + rho * rho) / (2.0 * rho);
    double f = 0.0;
    for (;;) {
        const double z = std::cos(kPi * RandUniform(0.0, 1.0));
        f = (1.0 + r * z) / (r + z);
        const double c = k * (r - f);
        const double u = RandUniform(0.0, 1.0);
        // Cheap acceptance test that spares the logarithm; the exact one follows.
        if (c * (2.0 - c) - u > 0.0)
            break;
        if (std::log(c / u) + 1.0 - c >= 0.0)
            break;
    }
    const double s = RandUniform(0.0, 1.0);
    const double sign = s > 0.5 ? 1.0 : (s < 0.5 ? -1.0 : 0.0);
    double theta = mu + sign * std::acos(f);
    // Folds from above only: mu = 0 can yield negative angles.
    while (theta >= 2.0 * kPi)
        theta -= 2.0 * kPi;
    return theta;
}
