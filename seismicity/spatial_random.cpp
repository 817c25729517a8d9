/*
 * Turns white deviates into correlated random series and grids. The constructors settle two
 * distributions: one supplies the deviates, the other only its Correlation function, sampled as a
 * smoothing kernel. Generate1D and Generate2D pad the requested size to a power of two, divide the
 * kernel by its sum, convolve by FFT and copy back the requested part. The table methods all build
 * on Generate1D: they resize the table first, then fetch its data and variables, and derive
 * spectra or correlations from the generated series.
 */
#include "seismicity/spatial_random.h"

#include "core/array_alloc.h"
#include "core/fft.h"
#include "core/numerics/fft2d.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "seismicity/fractal_random.h"
#include "tables/multi_var.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Doubles start until it reaches n, so a power-of-two start gives a power of two, as the FFTs
// need. From 4, n = 100 gives 128 and n = 3 stays at 4.
int PaddedLength(int n, int start) {
    int m = start;
    while (m < n)
        m *= 2;
    return m;
}

// Product of two packed real spectra (QZ_FFT2D::RealFft2D) into a.
void MultiplyPacked(double** a, double** b, int n1, int n2) {
    // The new real part waits in r because the imaginary part still needs the old xr.
    auto multiply = [](double& xr, double& xi, double yr, double yi) {
        const double r = xr * yr - xi * yi;
        xi = xr * yi + xi * yr;
        xr = r;
    };
    // Columns from 2 up hold ordinary (real, imaginary) pairs. Columns 0 and 1 are packed
    // differently, so the loops below handle them apart.
    for (int i = 0; i < n1; ++i)
        for (int k = 2; k < n2; k += 2)
            multiply(a[i][k], a[i][k + 1], b[i][k], b[i][k + 1]);
    // Rows 1 to n1 / 2 - 1 hold the zero-frequency column as plain complex pairs. Its other half
    // is the conjugate and is not stored, which leaves rows n1 - i free for the Nyquist column.
    for (int i = 1; i < n1 / 2; ++i) {
        multiply(a[i][0], a[i][1], b[i][0], b[i][1]);
        // Row n1 - i holds (R, I) of the Nyquist column as (-I, R).
        const int j = n1 - i;
        double re = a[j][1], im = -a[j][0];
        multiply(re, im, b[j][1], -b[j][0]);
        a[j][1] = re;
        a[j][0] = -im;
    }
    // These two rows hold four purely real coefficients, two in each row, so each is a plain
    // product. A complex multiply here would mix unrelated frequencies.
    for (int i : {0, n1 / 2}) {
        a[i][0] *= b[i][0];
        a[i][1] *= b[i][1];
    }
}

} // namespace

// Either distribution may come back null; its description is then left empty and the Generate
// methods return 0. shortCut is only recorded here, while scl is later passed to Correlation.
QZ_Rand_SpatialCorrelated::QZ_Rand_SpatialCorrelated(const std::string& ampSpec, const std::string& sclSpec,
                                                     float shortCut_, float scl_)
    : shortCut(shortCut_), scl(scl_), scaleDist(CreateRandFromSpec(sclSpec.c_str())),
      ampDist(CreateRandFromSpec(ampSpec.c_str())) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "AMP:%s SCL:%s short_cut=%f, SCL=%f",
                  ampDist ? ampDist->description.c_str() : "",
                  scaleDist ? scaleDist->description.c_str() : "", shortCut, scl);
    description = buffer;
}

QZ_Rand_SpatialCorrelated::QZ_Rand_SpatialCorrelated(const std::string& text) {
    const char* t = text.c_str();
    const float min = ScanFloatAfterKey(t, "min=", -1.0f);
    const float max = ScanFloatAfterKey(t, "max=", 1.0f);
    shortCut = ScanFloatAfterKey(t, "short_cut=", 0.0f);
    scl = ScanFloatAfterKey(t, "SCL=", 0.01f);
    // The whole text serves as the name, so a matching substring anywhere in it decides the scale
    // distribution. shortCut and scl must be set before this call, which reads both.
    ChooseScale(text, min, max, ScanFloatAfterKey(t, "hurst=", 0.8f));
}

QZ_Rand_SpatialCorrelated::QZ_Rand_SpatialCorrelated(const std::string& name, float min, float max,
                                                     float shortCut_, float scl_, float hurst)
    : shortCut(shortCut_), scl(scl_) {
    ChooseScale(name, min, max, hurst);
}

// Substrings are tested in order and the first match wins. Leaving out the first letter lets
// either case match, as "ract" does for "Fractal" and "fractal". Only the fractal choice uses
// shortCut and hurst in its distribution.
void QZ_Rand_SpatialCorrelated::ChooseScale(const std::string& name, float min, float max, float hurst) {
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    ampDist = std::make_unique<QZ_Rand_Uni>(min, max);
    if (has("ract")) {
        scaleDist = std::make_unique<QZ_Rand_Fract>(shortCut, hurst, -1.0);
        description = Format("RNDfun=\"fractal\" hort_cut=%f hurst=%f", shortCut, hurst);
    } else if (has("orm") || has("aus")) {
        scaleDist = std::make_unique<QZ_Rand_Norm>(0.0, 1.0);
        description = "RNDfun=\"normal\"";
    } else if (has("xpo")) {
        scaleDist = std::make_unique<QZ_Rand_Expon>(1.0);
        description = "RNDfun=\"exponential\"";
    } else {
        scaleDist = std::make_unique<QZ_Rand_Uni>(0.0, 1.0);
        description = "RNDfun=\"uniform\"";
    }
    description += Format(" min=%f, max=%f, short_cut=%f, SCL=%f", min, max, shortCut, scl);
}

// Defined here, where QZ_Rand is a complete type; the header only declares that class, and
// unique_ptr needs the full type to delete it.
QZ_Rand_SpatialCorrelated::~QZ_Rand_SpatialCorrelated() = default;

int QZ_Rand_SpatialCorrelated::Generate2D(double length, double** out, int nx, int ny) {
    if (!ampDist || !scaleDist || !out || nx <= 0 || ny <= 0)
        return 0;
    const int n1 = PaddedLength(nx, 4);
    const int n2 = PaddedLength(ny, 4);
    double** w = AllocDouble2D(n1, 2 * n2);
    double** k = AllocDouble2D(n1, 2 * n2);
    // Work space sized from the padded grid and shared by all three transforms. A 128 x 128 grid
    // gives max(64, 32) + 32 = 96 table entries and 2 + 11 + 1 = 14 integers.
    const int tableSize = std::max(n1 / 2, n2 / 4) + n2 / 4;
    std::vector<int> ip(2 + static_cast<size_t>(std::sqrt(static_cast<double>(std::max(n1, n2 / 2)))) + 1, 0);
    std::vector<double> table(static_cast<size_t>(tableSize), 0.0);
    // One of the two allocations may have succeeded, so both are released before giving up.
    if (!w || !k) {
        FreeArray2D(w);
        FreeArray2D(k);
        return 0;
    }
    for (int i = 0; i < n1; ++i)
        ampDist->Generate(w[i], n2);
    // The spacing comes from nx alone and serves both directions. With length 1 and nx = 100 it is
    // 0.04, so lag (3, 4) is evaluated at distance 5 * 0.04 = 0.2.
    const double step = 4.0 * length / nx;
    double sum = 0.0;
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j)
            k[i][j] = scaleDist->Correlation(
                std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j) * step, scl);
    // Fixes the zero-lag weight whatever Correlation returns there. It must precede the sum, or
    // the kernel would not add up to 1.
    k[0][0] = 1.0;
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j)
            sum += k[i][j];
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j)
            k[i][j] /= sum;
    QZ_FFT2D fft;
    fft.RealFft2D(n1, n2, 1, w, ip.data(), table.data());
    fft.RealFft2D(n1, n2, 1, k, ip.data(), table.data());
    // Multiplying the spectra is a periodic convolution: outputs near index 0 also draw on
    // deviates from the far end of the padded grid.
    MultiplyPacked(w, k, n1, n2);
    fft.RealFft2D(n1, n2, -1, w, ip.data(), table.data());
    // A forward and an inverse transform together multiply the data by n1 * n2 / 2, which this
    // undoes; for 128 x 128 the factor is 1 / 8192.
    const double scale = 2.0 / (static_cast<double>(n1) * n2);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            out[i][j] = w[i][j] * scale;
    FreeArray2D(w);
    FreeArray2D(k);
    return 1;
}

int QZ_Rand_SpatialCorrelated::Generate1D(double length, double* out, int n) {
    if (!ampDist || !scaleDist || !out || n <= 0)
        return 0;
    const int m = PaddedLength(n, 4);
    std::vector<double> white(m), kernel(m), result(2 * static_cast<size_t>(m));
    ampDist->Generate(white.data(), m);
    const double step = 2.0 * length / n;
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        kernel[i] = scaleDist->Correlation(i * step, scl);
        sum += kernel[i];
    }
    // With weights that sum to 1, the kernel's level does not change the size of the result, only
    // its shape does.
    for (double& v : kernel)
        v /= sum;
    QZ_FFT::Convolve(white.data(), kernel.data(), m, 1, result.data());
    for (int i = 0; i < n; ++i)
        out[i] = result[i] / 2.0;
    return 1;
}

void QZ_Rand_SpatialCorrelated::FillSeriesTable(QZ_MultiVarObj* table, float length, int n) {
    // The table is sized here: three columns of n rows.
    if (!table || n <= 0 || !table->Resize(3, n))
        return;
    double** data = table->GetData();
    Generate1D(length, data[1], n);
    Generate1D(length, data[2], n);
    // Positions are length in metres turned into centimetres: length 0.5 and n = 100 put row 10 at
    // 5 cm. The last row stays one step short of the full length.
    for (int i = 0; i < n; ++i)
        data[0][i] = i * 100.0 * length / n;
    table->columnsInUse = 3;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(n, 0.0, 100.0 * length, "r", "cm", 1);
    vars[1].Setup(n, -1.0, 1.0, "f", " ", 2);
    vars[2].Setup(n, -1.0, 1.0, "f", " ", 2);
    table->titles[0] = "CRM: SCL:" + description;
    table->titleCount = 1;
}

// Returns the table it was given in every case, so the result does not tell whether it was filled.
QZ_MultiVarObj* QZ_Rand_SpatialCorrelated::FillSpectrumTable(QZ_MultiVarObj* table, float length, int n) {
    if (!table)
        return table;
    const int c = PaddedLength(n, 2);
    const int m = c / 2;
    if (!table->Resize(4, m))
        return table;
    std::vector<double> s1(c), s2(c), f1(2 * static_cast<size_t>(c)), f2(2 * static_cast<size_t>(c));
    Generate1D(length, s1.data(), c);
    Generate1D(length, s2.data(), c);
    // One complex transform serves both real series. Each output holds c complex values in 2c
    // doubles, and only the first half is read, since the rest mirrors it for real input.
    QZ_FFT::TwoFFT(s1.data(), s2.data(), f1.data(), f2.data(), c);
    double** data = table->GetData();
    double lo = 1e20, hi = -1e20;
    for (int i = 0; i < m; ++i) {
        data[1][i] = f1[2 * i] * f1[2 * i] + f1[2 * i + 1] * f1[2 * i + 1];
        data[2][i] = f2[2 * i] * f2[2 * i] + f2[2 * i + 1] * f2[2 * i + 1];
        // Starting at 1 / length keeps the column above zero, which a logarithmic axis needs.
        data[0][i] = (i + 1.0) / length;
        lo = std::min(lo, data[1][i]);
        hi = std::max(hi, data[1][i]);
    }
    lo = NiceFloor(lo);
    hi = NiceCeil(hi);
    table->columnsInUse = 3;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(m, NiceFloor(data[0][0]), NiceCeil(data[0][m - 1]), "f", "1/m", 1);
    vars[1].Setup(m, lo, hi, "PSD(1)", "", 2);
    vars[2].Setup(m, lo, hi, "PSD(2)", "", 2);
    for (int i = 0; i < 3; ++i)
        vars[i].logMode = 1;
    table->titles[0] = "Model:" + description;
    table->titleCount = 1;
    return table;
}

void QZ_Rand_SpatialCorrelated::FillCorrelationTable(QZ_MultiVarObj* table, float length, int n) {
    if (!table)
        return;
    const int c = PaddedLength(n, 2);
    const int h = c / 2;
    if (!table->Resize(4, c))
        return;
    std::vector<double> s(2 * static_cast<size_t>(c));
    // One series of 2c values is cut into two adjoining halves, so a and b come from the same
    // realisation.
    Generate1D(length, s.data(), 2 * c);
    const double* a = s.data();
    const double* b = s.data() + c;
    std::vector<double> ac1(c + 2), ac2(c + 2), cc(c + 2);
    QZ_FFT::Correlate(a, a, c, ac1.data());
    QZ_FFT::Correlate(b, b, c, ac2.data());
    QZ_FFT::Correlate(a, b, c, cc.data());
    double** data = table->GetData();
    for (int i = 0; i < c; ++i) {
        // Correlate puts lag 0 first and the negative lags in the upper half; this rotates them
        // into ascending order. With c = 8, rows 0 to 7 read entries 4, 5, 6, 7, 0, 1, 2, 3, so
        // row 4 is lag 0.
        const int lag = i < h ? h + i : i - h;
        // Dividing by its own zero lag makes each auto-correlation 1 in the middle row.
        data[1][i] = ac1[lag] / ac1[0];
        data[2][i] = ac2[lag] / ac2[0];
        data[3][i] = cc[lag] / ac2[0];
        data[0][i] = length * (i - h) / c;
    }
    table->columnsInUse = 4;
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(c, -length / 2.0, length / 2.0, "r", "m", 1);
    vars[1].Setup(c, -1.0, 1.0, "n.AC(1)", "", 2);
    vars[2].Setup(c, -1.0, 1.0, "n.AC(2)", "", 2);
    vars[3].Setup(c, -1.0, 1.0, "n.CC(1,2)", "", 2);
    table->titles[0] = "Model:" + description;
    table->titleCount = 1;
}

void QZ_Rand_SpatialCorrelated::ScaleValues(double*, int, const short*) {}
