#pragma once
// In-place two-dimensional transforms of row-pointer arrays of doubles (row i contiguous, a[i] its
// start): complex and real Fourier transforms and cosine and sine transforms of types II and III.
// Both sizes are powers of two; nothing is checked and nothing is allocated.
//
// n1 is the number of rows, n2 the number of doubles in a row.
//
// Work arrays, owned by the caller and shared between calls of any size:
//   ip[0] = nw, the entries of the twiddle table in w[0 .. nw-1];
//   ip[1] = nc, the entries of the cosine table in w[nw .. nw+nc-1];
//   ip[2 ..] scratch.
// Set ip[0] = 0 before the first call and whenever w gets new storage; the tables are built when a
// transform needs larger ones and serve every smaller transform. A new twiddle table sets ip[1] = 1,
// so the cosine table behind it is rebuilt by the next transform that uses it.
// With N = max(n1, n2/2), ip needs 2 + sqrt(N) ints and w needs
//   complex:       max(n1/2, n2/4)
//   real:          max(n1/2, n2/4) + n2/4
//   cosine, sine:  max(n1/2, n2/4) + max(n1, n2)   doubles.

class QZ_FFT2D {
public:
    QZ_FFT2D() {}
    virtual ~QZ_FFT2D() {}

    // Row j1 holds n2/2 complex values (real, imaginary). sign >= 0: X[k1][k2] = sum x[j1][j2]
    // exp(+2 pi i j1 k1 / n1) exp(+2 pi i j2 k2 / (n2/2)); sign < 0 the same with exp(-...). Unscaled:
    // one sign and then the other multiply by n1 n2 / 2. n1 >= 1, n2 >= 2.
    void ComplexFft2D(int n1, int n2, int sign, double** a, int* ip, double* w);

    // sign >= 0: R + iI = sum a[j1][j2] exp(+2 pi i (j1 k1 / n1 + j2 k2 / n2)), packed in place:
    //   a[k1][2 k2], a[k1][2 k2 + 1] = R, I[k1][k2]          0 <= k1 < n1, 0 < k2 < n2/2
    //   a[k1][0], a[k1][1] = R, I[k1][0]                     0 < k1 < n1/2
    //   a[n1-k1][1], a[n1-k1][0] = R[k1][n2/2], -I[k1][n2/2]  0 < k1 < n1/2
    //   a[0][0], a[0][1] = R[0][0], R[0][n2/2]; a[n1/2][0], a[n1/2][1] = R[n1/2][0], R[n1/2][n2/2]
    // sign < 0 takes that packing and gives n1 n2 / 2 times the real array. n1, n2 >= 2.
    void RealFft2D(int n1, int n2, int sign, double** a, int* ip, double* w);

    // sign < 0: type II, C[k1][k2] = sum a cos(pi (j1 + 1/2) k1 / n1) cos(pi (j2 + 1/2) k2 / n2);
    // sign >= 0: type III, sum a cos(pi j1 (k1 + 1/2) / n1) cos(pi j2 (k2 + 1/2) / n2), unscaled.
    // t is an n1 x n2 scratch array. Type II, row 0 and column 0 halved, type III and 4 / (n1 n2)
    // give the input back.
    void Dct2D(int n1, int n2, int sign, double** a, double** t, int* ip, double* w);

    // The sine forms: type II gives S[k1][k2] for 1 <= k <= n, index n kept at index 0; type III reads
    // index 0 as n. The same inverse rule as the cosine transform.
    void Dst2D(int n1, int n2, int sign, double** a, double** t, int* ip, double* w);

    // The twiddle table of nw entries (a quarter circle of nw / 2 unit complex values, in bit-reversed
    // order) into w; ip[0] = nw, ip[1] = 1.
    static void MakeTwiddleTable(int nw, int* ip, double* w);
    // The cosine table of nc entries, c[j] = cos(pi j / (2 nc)) / 2, into c; ip[1] = nc.
    static void MakeCosineTable(int nc, int* ip, double* c);
    // Bit-reversed order of the n / 2 complex pairs of a (n doubles).
    static void BitReverse(int n, double* a);
};
