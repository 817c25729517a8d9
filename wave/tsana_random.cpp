// Indexed quicksort and the portable random generators of the time-series analysis.

#include "wave/tsana.h"

#include <array>
#include <cmath>
#include <cstdint>

void QZ_TSana::SortWithIndex(float* a1, int n, int* idx1) {
    if (!a1 || !idx1 || n < 2)
        return;
    // Seen 1-based: element k is a1[k - 1].
    auto a = [a1](int k) -> float& { return a1[k - 1]; };
    auto x = [idx1](int k) -> int& { return idx1[k - 1]; };
    // The larger part is always pushed, so 64 levels cover every int length.
    std::array<int, 128> stack{};
    int top = 0;
    int l = 1, r = n;
    std::int64_t p = 0;
    for (;;) {
        if (r - l < 7) {
            for (int j = l + 1; j <= r; ++j) {
                const float v = a(j);
                const int iv = x(j);
                int i = j - 1;
                for (; i >= 1 && a(i) > v; --i) {
                    a(i + 1) = a(i);
                    x(i + 1) = x(i);
                }
                a(i + 1) = v;
                x(i + 1) = iv;
            }
            if (top == 0)
                return;
            r = stack[--top];
            l = stack[--top];
            continue;
        }
        p = (211 * p + 1663) % 7875;
        const int q = l + static_cast<int>((static_cast<std::int64_t>(r - l + 1) * p) / 7875);
        const float v = a(q);
        const int iv = x(q);
        a(q) = a(l);
        x(q) = x(l);
        int i = l, j = r;
        for (;;) {
            while (j > 0 && a(j) > v)
                --j;
            if (j <= i) {
                a(i) = v;
                x(i) = iv;
                break;
            }
            a(i) = a(j);
            x(i) = x(j);
            ++i;
            while (i <= n && a(i) < v)
                ++i;
            if (j <= i) {
                i = j;
                a(i) = v;
                x(i) = iv;
                break;
            }
            a(j) = a(i);
            x(j) = x(i);
            --j;
        }
        if (r - i >= i - l) {
            stack[top++] = i + 1;
            stack[top++] = r;
            r = i - 1;
        } else {
            stack[top++] = l;
            stack[top++] = i - 1;
            l = i + 1;
        }
    }
}

namespace {

// Process-wide generator state; the user-interface thread is the only caller.
struct UniformState {
    bool started = false;
    std::int64_t s1 = 0, s2 = 0, s3 = 0;
    double table[98] = {};
};
UniformState uniform;

struct GaussianState {
    bool cached = false;
    float value = 0.0f;
};
GaussianState gaussian;

constexpr std::int64_t M1 = 259200, A1 = 7141, C1 = 54773;
constexpr std::int64_t M2 = 134456, A2 = 8121, C2 = 28411;
constexpr std::int64_t M3 = 243000, A3 = 4561, C3 = 51349;

// A seed above C1 on a first call would make the states negative and the table index run below 1.
std::int64_t NonNegative(std::int64_t v, std::int64_t m) {
    return v < 0 ? v + m : v;
}

double TableValue(std::int64_t s1, std::int64_t s2) {
    return (static_cast<double>(s1) + static_cast<double>(s2) * 7.437377283274826e-6) * 3.858024691358025e-6;
}

} // namespace

float QZ_TSana::UniformRandom(int& seed) {
    UniformState& g = uniform;
    if (seed < 0 || !g.started) {
        g.s1 = NonNegative((C1 - static_cast<std::int64_t>(seed)) % M1, M1);
        g.s1 = (A1 * g.s1 + C1) % M1;
        g.s2 = g.s1 % M2;
        g.s1 = (A1 * g.s1 + C1) % M1;
        g.s3 = g.s1 % M3;
        for (int j = 1; j <= 97; ++j) {
            g.s1 = (A1 * g.s1 + C1) % M1;
            g.s2 = (A2 * g.s2 + C2) % M2;
            g.table[j] = TableValue(g.s1, g.s2);
        }
        g.started = true;
        seed = 1;
    }
    g.s1 = (A1 * g.s1 + C1) % M1;
    g.s2 = (A2 * g.s2 + C2) % M2;
    g.s3 = (A3 * g.s3 + C3) % M3;
    const int j = 1 + static_cast<int>((97 * g.s3) / M3);
    float result = static_cast<float>(g.table[j]);
    // The largest table values round up to 1.0f; keep the deviate below 1.
    if (result >= 1.0f)
        result = std::nextafter(1.0f, 0.0f);
    g.table[j] = TableValue(g.s1, g.s2);
    return result;
}

float QZ_TSana::GaussianRandom(int& seed) {
    // A restart means the whole sequence restarts, including the deviate held back from the last pair.
    if (seed < 0)
        gaussian.cached = false;
    if (gaussian.cached) {
        gaussian.cached = false;
        return gaussian.value;
    }
    float x, y, r;
    do {
        x = 2.0f * UniformRandom(seed) - 1.0f;
        y = 2.0f * UniformRandom(seed) - 1.0f;
        r = x * x + y * y;
    } while (r >= 1.0f || r == 0.0f);
    // The logarithm in double: std::log(float) would round it and move the last bit of some deviates.
    const float f = static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(r)) / r));
    gaussian.value = x * f;
    gaussian.cached = true;
    return y * f;
}
