#pragma once
// The library's own 15-bit pseudo-random source with the interface of the C library's rand()/srand():
// values 0 .. KELMU_RAND_MAX, the same sequence for the same seed on every platform; and the uniform,
// Poisson and von Mises deviates drawn from it.

#include <cstdint>

constexpr int KELMU_RAND_MAX = 32767;

// Seeds the shared generator (like srand). The generator starts as if seeded with 1.
void KelmuSrand(std::uint32_t seed);
// The next value of the shared generator, 0 .. 32767 (like rand).
int KelmuRand();

// A generator object for code that keeps its own sequence.
class KelmuRandom15 {
public:
    explicit KelmuRandom15(std::uint32_t seed = 1) : state_(seed) {}
    void Seed(std::uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }
    // Moves on by count values in log steps, landing where count calls of Next() would.
    void Discard(std::uint64_t count) {
        std::uint32_t mul = 214013u, add = 2531011u;
        for (; count; count >>= 1) {
            if (count & 1u)
                state_ = state_ * mul + add;
            add = add * mul + add;
            mul *= mul;
        }
    }

private:
    std::uint32_t state_;
};

// A copy of the shared generator as it stands, and moving it on by count values: for code that hands
// stretches of the one sequence to several threads.
KelmuRandom15 KelmuRandShared();
void KelmuRandDiscard(std::uint64_t count);

// Deviates from the shared generator. SeedRandom seeds it with the current time in seconds.
void SeedRandom();
// a + r (b - a) / 32768 with r the next deviate: in [a, b).
double RandUniform(double a, double b);
// r / 32768.
double RandUnit();
void FillRandUniform(double a, double b, float* out, int n);
void FillRandUniformD(double a, double b, double* out, int n);
int RandPoisson(double lambda);
double RandVonMises(double mu, double kappa);
