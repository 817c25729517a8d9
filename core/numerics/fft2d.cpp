#include "core/numerics/fft2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Every one-dimensional pass is a radix-2 transform that reads its twiddle factors in order from the
// bit-reversed table: in the stage of m blocks, block b takes factor b of the half circle, which is
// entry b / 2 of the stored quarter circle, turned by a quarter for odd b. The table of the largest
// length serves every shorter transform with the same indices. The passes work through accessors so
// that rows, columns and scratch lines share one implementation.

namespace {

struct RowLine {
    double* p;
    double& operator()(int i) const { return p[i]; }
};

struct ColumnLine {
    double** a;
    int c;
    double& operator()(int i) const { return a[i][c]; }
};

struct Tables {
    const double* w; // twiddle table
    const double* c; // cosine table
    int nc;
};

inline void Twiddle(const double* w, int b, double& re, double& im) {
    const int i = b >> 1;
    double qc = 1.0, qs = 0.0;
    if (i > 0) {
        qc = w[2 * i];
        qs = w[2 * i + 1];
    }
    if (b & 1) {
        re = -qs;
        im = qc;
    } else {
        re = qc;
        im = qs;
    }
}

// cos(pi m / (2 nc)) for 0 <= m <= nc.
inline double QuarterCos(const Tables& t, int m) {
    return m >= t.nc ? 0.0 : 2.0 * t.c[m];
}

// cos and sin of 2 pi k / n for 0 <= k <= n/4.
inline void SplitAngle(const Tables& t, int k, int n, double& c, double& s) {
    if (k == 0) {
        c = 1.0;
        s = 0.0;
    } else if (4 * k == n) {
        c = 0.0;
        s = 1.0;
    } else {
        const int m = k * (4 * t.nc / n);
        c = QuarterCos(t, m);
        s = QuarterCos(t, t.nc - m);
    }
}

// Visits the index pairs (i, j) of the bit-reversal permutation of L entries, i < j.
template <class Swap> void BitReversal(int L, Swap swap) {
    for (int i = 0, j = 0; i < L; ++i) {
        if (i < j)
            swap(i, j);
        int bit = L >> 1;
        while (bit > 0 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// The radix-2 stages over L entries in natural order: butterfly(j, j + half, c, s, first) for every
// pair, with the factor (c, s) of its block (first: the block of factor 1). The output is in
// bit-reversed order.
template <class Butterfly> void RadixTwoStages(int L, int sign, const double* w, Butterfly butterfly) {
    for (int m = 1; m < L; m <<= 1) {
        const int size = L / m;
        const int half = size / 2;
        for (int b = 0; b < m; ++b) {
            double c, s;
            Twiddle(w, b, c, s);
            if (sign < 0)
                s = -s;
            const int p0 = b * size;
            for (int j = p0; j < p0 + half; ++j)
                butterfly(j, j + half, c, s, b == 0);
        }
    }
}

template <class A> void BitReverseLine(A x, int L) {
    BitReversal(L, [&x](int i, int j) {
        std::swap(x(2 * i), x(2 * j));
        std::swap(x(2 * i + 1), x(2 * j + 1));
    });
}

// L complex values x(2k), x(2k+1) in place, unscaled, kernel exp(+-2 pi i / L).
template <class A> void ComplexLine(A x, int L, int sign, const double* w) {
    RadixTwoStages(L, sign, w, [&x](int j, int k, double c, double s, bool) {
        double& ur = x(2 * j);
        double& ui = x(2 * j + 1);
        double& qr = x(2 * k);
        double& qi = x(2 * k + 1);
        const double vr = c * qr - s * qi;
        const double vi = c * qi + s * qr;
        qr = ur - vr;
        qi = ui - vi;
        ur += vr;
        ui += vi;
    });
    BitReverseLine(x, L);
}

// n reals to their packed spectrum with the kernel exp(+2 pi i / n).
template <class A> void RealForwardLine(A x, int n, const Tables& t) {
    const int L = n / 2;
    ComplexLine(x, L, 1, t.w);
    const double z0r = x(0), z0i = x(1);
    x(0) = z0r + z0i;
    x(1) = z0r - z0i;
    for (int k = 1; 2 * k <= L; ++k) {
        const int r = L - k;
        const double ar = x(2 * k), ai = x(2 * k + 1);
        const double br = x(2 * r), bi = x(2 * r + 1);
        // E = (Zk + conj Zr) / 2, O = (Zk - conj Zr) / 2i
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double orr = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        double c, s;
        SplitAngle(t, k, n, c, s);
        const double tr = c * orr - s * oi, ti = c * oi + s * orr;
        x(2 * k) = er + tr;
        x(2 * k + 1) = ei + ti;
        if (r != k) {
            x(2 * r) = er - tr;
            x(2 * r + 1) = -(ei - ti);
        }
    }
}

// The packed spectrum back to n / 2 times the reals.
template <class A> void RealInverseLine(A x, int n, const Tables& t) {
    const int L = n / 2;
    const double x0 = x(0), xl = x(1);
    x(0) = 0.5 * (x0 + xl);
    x(1) = 0.5 * (x0 - xl);
    for (int k = 1; 2 * k <= L; ++k) {
        const int r = L - k;
        const double ar = x(2 * k), ai = x(2 * k + 1);
        const double br = x(2 * r), bi = x(2 * r + 1);
        // E = (Xk + conj Xr) / 2, O = conj(w) (Xk - conj Xr) / 2, Z = E + iO
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double dr = 0.5 * (ar - br), di = 0.5 * (ai + bi);
        double c, s;
        SplitAngle(t, k, n, c, s);
        const double orr = c * dr + s * di, oi = c * di - s * dr;
        x(2 * k) = er - oi;
        x(2 * k + 1) = ei + orr;
        if (r != k) {
            x(2 * r) = er + oi;
            x(2 * r + 1) = -ei + orr;
        }
    }
    ComplexLine(x, L, -1, t.w);
}

// Type II cosine transform of n values through the reordered series y (scratch).
template <class A, class B> void Dct2Line(A x, B y, int n, const Tables& t) {
    for (int j = 0; j < n / 2; ++j) {
        y(j) = x(2 * j);
        y(n - 1 - j) = x(2 * j + 1);
    }
    RealForwardLine(y, n, t);
    const int step = t.nc / n;
    x(0) = y(0);
    x(n / 2) = QuarterCos(t, step * (n / 2)) * y(1);
    for (int k = 1; k < n / 2; ++k) {
        const double c = QuarterCos(t, k * step), s = QuarterCos(t, t.nc - k * step);
        const double re = y(2 * k), im = y(2 * k + 1);
        x(k) = c * re - s * im;
        x(n - k) = s * re + c * im;
    }
}

// Type III cosine transform, unscaled.
template <class A, class B> void Dct3Line(A x, B y, int n, const Tables& t) {
    const int step = t.nc / n;
    y(0) = 2.0 * x(0);
    y(1) = 2.0 * QuarterCos(t, step * (n / 2)) * x(n / 2);
    for (int k = 1; k < n / 2; ++k) {
        const double c = QuarterCos(t, k * step), s = QuarterCos(t, t.nc - k * step);
        const double a = x(k), b = x(n - k);
        y(2 * k) = c * a + s * b;
        y(2 * k + 1) = c * b - s * a;
    }
    RealInverseLine(y, n, t);
    for (int j = 0; j < n / 2; ++j) {
        x(2 * j) = y(j);
        x(2 * j + 1) = y(n - 1 - j);
    }
}

template <class A> void ReverseTail(A x, int n) {
    for (int i = 1, j = n - 1; i < j; ++i, --j)
        std::swap(x(i), x(j));
}

template <class A> void AlternateSigns(A x, int n) {
    for (int i = 1; i < n; i += 2)
        x(i) = -x(i);
}

template <class A, class B> void Dst2Line(A x, B y, int n, const Tables& t) {
    AlternateSigns(x, n);
    Dct2Line(x, y, n, t);
    ReverseTail(x, n);
}

template <class A, class B> void Dst3Line(A x, B y, int n, const Tables& t) {
    ReverseTail(x, n);
    Dct3Line(x, y, n, t);
    AlternateSigns(x, n);
}

// The complex transform down every column at once: n1 rows of n2 doubles, whole rows combined.
void ComplexColumns(double** a, int n1, int n2, int sign, const double* w) {
    RadixTwoStages(n1, sign, w, [a, n2](int j, int k, double c, double s, bool first) {
        double* u = a[j];
        double* q = a[k];
        if (first) {
            for (int i = 0; i < n2; ++i) {
                const double v = q[i];
                q[i] = u[i] - v;
                u[i] += v;
            }
            return;
        }
        for (int i = 0; i < n2; i += 2) {
            const double vr = c * q[i] - s * q[i + 1];
            const double vi = c * q[i + 1] + s * q[i];
            q[i] = u[i] - vr;
            q[i + 1] = u[i + 1] - vi;
            u[i] += vr;
            u[i + 1] += vi;
        }
    });
    BitReversal(n1, [a, n2](int i, int j) { std::swap_ranges(a[i], a[i] + n2, a[j]); });
}

void TwiddleFor(int n, int* ip, double* w) {
    if (n > 4 * ip[0])
        QZ_FFT2D::MakeTwiddleTable(n >> 2, ip, w);
}

Tables TablesOf(const int* ip, const double* w) {
    return Tables{w, w + ip[0], ip[1]};
}

} // namespace

void QZ_FFT2D::MakeTwiddleTable(int nw, int* ip, double* w) {
    ip[0] = nw;
    ip[1] = 1;
    if (nw < 3)
        return;
    const int h = nw >> 1;
    const double delta = std::atan(1.0) / h;
    w[0] = 1.0;
    w[1] = 0.0;
    w[h] = std::cos(delta * h);
    w[h + 1] = w[h];
    for (int j = 2; j < h; j += 2) {
        const double c = std::cos(delta * j);
        const double s = std::sin(delta * j);
        w[j] = c;
        w[j + 1] = s;
        w[nw - j] = s;
        w[nw - j + 1] = c;
    }
    BitReverse(nw, w);
}

void QZ_FFT2D::MakeCosineTable(int nc, int* ip, double* c) {
    ip[1] = nc;
    if (nc < 2)
        return;
    const int h = nc >> 1;
    const double delta = std::atan(1.0) / h;
    c[0] = 0.5;
    c[h] = 0.5 * std::cos(delta * h);
    for (int j = 1; j < h; ++j) {
        c[j] = 0.5 * std::cos(delta * j);
        c[nc - j] = 0.5 * std::sin(delta * j);
    }
}

void QZ_FFT2D::BitReverse(int n, double* a) {
    BitReverseLine(RowLine{a}, n / 2);
}

void QZ_FFT2D::ComplexFft2D(int n1, int n2, int sign, double** a, int* ip, double* w) {
    TwiddleFor(std::max(2 * n1, n2), ip, w);
    for (int i = 0; i < n1; ++i)
        ComplexLine(RowLine{a[i]}, n2 / 2, sign, w);
    ComplexColumns(a, n1, n2, sign, w);
}

void QZ_FFT2D::RealFft2D(int n1, int n2, int sign, double** a, int* ip, double* w) {
    TwiddleFor(std::max(2 * n1, n2), ip, w);
    if (n2 > 4 * ip[1])
        MakeCosineTable(n2 >> 2, ip, w + ip[0]);
    const Tables t = TablesOf(ip, w);
    if (sign >= 0) {
        for (int i = 0; i < n1; ++i)
            RealForwardLine(RowLine{a[i]}, n2, t);
        ComplexColumns(a, n1, n2, 1, w);
        // Columns 0 and n2/2 went down the columns together as one complex series: separate them.
        for (int i = 1; i < n1 / 2; ++i) {
            const int j = n1 - i;
            a[j][0] = 0.5 * (a[i][0] - a[j][0]);
            a[i][0] -= a[j][0];
            a[j][1] = 0.5 * (a[i][1] + a[j][1]);
            a[i][1] -= a[j][1];
        }
    } else {
        for (int i = 1; i < n1 / 2; ++i) {
            const int j = n1 - i;
            const double x0 = a[i][0], y0 = a[j][0];
            a[i][0] = x0 + y0;
            a[j][0] = x0 - y0;
            const double x1 = a[i][1], y1 = a[j][1];
            a[i][1] = x1 + y1;
            a[j][1] = y1 - x1;
        }
        ComplexColumns(a, n1, n2, -1, w);
        for (int i = 0; i < n1; ++i)
            RealInverseLine(RowLine{a[i]}, n2, t);
    }
}

namespace {

template <class Line1D>
void SeparableCosine(int n1, int n2, int* ip, double* w, double** a, double** t, Line1D line) {
    TwiddleFor(std::max(2 * n1, n2), ip, w);
    const int nc = std::max(n1, n2);
    if (nc > ip[1])
        QZ_FFT2D::MakeCosineTable(nc, ip, w + ip[0]);
    const Tables tab = TablesOf(ip, w);
    for (int i = 0; i < n1; ++i)
        line(RowLine{a[i]}, RowLine{t[i]}, n2, tab);
    for (int c = 0; c < n2; ++c)
        line(ColumnLine{a, c}, ColumnLine{t, c}, n1, tab);
}

} // namespace

void QZ_FFT2D::Dct2D(int n1, int n2, int sign, double** a, double** t, int* ip, double* w) {
    if (sign < 0)
        SeparableCosine(n1, n2, ip, w, a, t,
                        [](auto x, auto y, int n, const Tables& tab) { Dct2Line(x, y, n, tab); });
    else
        SeparableCosine(n1, n2, ip, w, a, t,
                        [](auto x, auto y, int n, const Tables& tab) { Dct3Line(x, y, n, tab); });
}

void QZ_FFT2D::Dst2D(int n1, int n2, int sign, double** a, double** t, int* ip, double* w) {
    if (sign < 0)
        SeparableCosine(n1, n2, ip, w, a, t,
                        [](auto x, auto y, int n, const Tables& tab) { Dst2Line(x, y, n, tab); });
    else
        SeparableCosine(n1, n2, ip, w, a, t,
                        [](auto x, auto y, int n, const Tables& tab) { Dst3Line(x, y, n, tab); });
}
