/*
 * Holds the attributes shared by the variables and implements the series, whose samples stay in a
 * caller's array. AttachData stores the attributes, makes zeroed display arrays and fills them
 * through UpdateScaledValues, which takes each sample's magnitude, scales it and optionally
 * normalises and takes logarithms. SetShape lays row pointers over the display arrays, so these
 * tables must go whenever the arrays do. Methods that change samples leave the display as it was,
 * except ToLog10, which refreshes it. Series files carry neither count nor kind, so both must be
 * set before loading.
 */
#include "core/numeric_var.h"

#include "core/byte_order.h"
#include "core/save_file.h"
#include "core/simple_stats.h"
#include "core/spline.h"
#include "core/text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

bool WriteLE64(std::FILE* f, double v) {
    unsigned char b[8];
    StoreLEDouble(b, v);
    return std::fwrite(b, 1, 8, f) == 8;
}

bool WriteLE32(std::FILE* f, float v) {
    unsigned char b[4];
    StoreLEFloat(b, v);
    return std::fwrite(b, 1, 4, f) == 4;
}

// Returns null for an empty series and also when memory runs out; the code that fills or reads the
// display treats null as absent. The trailing parentheses zero the array.
std::unique_ptr<double[]> NewDisplay(int n) {
    if (n <= 0)
        return nullptr;
    return std::unique_ptr<double[]>(new (std::nothrow) double[static_cast<std::size_t>(n)]());
}

// Every occurrence of from replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moves past the inserted text, so a match formed by the replacement itself is not taken
        // in the same call. Setup relies on repeated calls for this reason.
        pos += to.size();
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

std::string TrimNumberText(const std::string& text) {
    // The added comma lets a number at the very end match the same patterns as one inside a list.
    // The match takes the comma with it and leaves the point, so "1.00, 2.50" becomes "1. 2.50".
    std::string s = text + ",";
    for (const char* zeros : {".000000,", ".00000,", ".0000,", ".000,", ".00,", ".0,"})
        s = ReplaceAll(s, zeros, ".");
    // Removes the added comma if no pattern consumed it, along with any commas the text itself
    // ended in.
    while (!s.empty() && s.back() == ',')
        s.pop_back();
    return s;
}

// ---------------------------------------------------------------------------------------------
// QZ_Var0D

int QZ_Var0D::WriteData(std::FILE* stream, char mode) {
    (void)stream;
    (void)mode;
    // The base class has no samples to write, so it reports failure until a derived class
    // overrides this.
    return 0;
}

int QZ_Var0D::SaveData(const std::string& path, char mode) {
    (void)path;
    (void)mode;
    return 0;
}

// Only stores values; neither the range nor the display is worked out here. The log prefix is put
// in front of the name on every call, so passing an already prefixed name would add it twice.
void QZ_Var0D::SetAttributes(const std::string& nameText, const std::string& unitText, int sampleKind,
                             double minValue, double maxValue, double scaleValue, int logModeValue,
                             int displayFlagValue) {
    std::string prefix;
    if (logModeValue == kLogDecimal)
        prefix = "log, ";
    else if (logModeValue == kLogNatural)
        prefix = "ln, ";
    name = TrimNumberText(prefix + nameText);
    unit = unitText;
    kind = static_cast<std::int16_t>(sampleKind);
    min = minValue;
    max = maxValue;
    scale = scaleValue;
    logMode = static_cast<std::int16_t>(logModeValue);
    displayFlag = displayFlagValue;
}

// ---------------------------------------------------------------------------------------------
// QZ_Var1D

QZ_Var1D::~QZ_Var1D() = default;

// The tables hold addresses inside the display blocks and mean nothing without them, which is why
// ReleaseDisplay calls this before freeing the blocks.
void QZ_Var1D::ReleaseRowTables() {
    displayRowTable_.reset();
    display2RowTable_.reset();
    displayRows = nullptr;
    display2Rows = nullptr;
}

void QZ_Var1D::ReleaseDisplay() {
    ReleaseRowTables();
    displayBlock_.reset();
    display2Block_.reset();
    display = nullptr;
    display2 = nullptr;
}

// Three-component samples are three doubles; every other non-real kind is a (re, im) pair.
int QZ_Var1D::ComponentsPerSample() const {
    if (kind == kVarReal)
        return 1;
    return kind >= kVarVector3 ? 3 : 2;
}

// Real samples keep their sign, the others give their length. An index out of range yields 0.0,
// which a caller cannot tell from a true zero.
double QZ_Var1D::GetMagnitude(int index) const {
    if (!data || index < 0 || index >= count)
        return 0.0;
    const int c = ComponentsPerSample();
    const double* v = data + static_cast<std::size_t>(index) * c;
    if (c == 1)
        return v[0];
    if (c == 2)
        return std::sqrt(v[0] * v[0] + v[1] * v[1]);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Components the kind does not have are ignored. The range and the display keep their old values
// until they are updated.
void QZ_Var1D::SetValue(int index, double first, double secondValue, double third) {
    if (!data || index < 0 || index >= count)
        return;
    const int c = ComponentsPerSample();
    double* v = data + static_cast<std::size_t>(index) * c;
    v[0] = first;
    if (c >= 2)
        v[1] = secondValue;
    if (c == 3)
        v[2] = third;
}

void QZ_Var1D::FindRange() {
    if (count <= 0 || !data)
        return;
    double lo = 1e30;
    double hi = -1e30;
    for (int i = 0; i < count; ++i) {
        const double v = GetMagnitude(i);
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    min = lo;
    max = hi;
    // A flat series gets a span of 1, so a constant 5 has the range 5 to 6 and later steps never
    // meet an empty range.
    if (std::fabs(max - min) < 1e-20)
        max = min + 1.0;
}

// Computed afresh on each call. For pairs and vectors this is the mean of the lengths, not the
// length of the mean.
double QZ_Var1D::GetMean() {
    if (count <= 0 || !data)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += GetMagnitude(i);
    return sum / count;
}

// Returns the mean it removed, so that it can be added back; 0.0 also stands for a series that was
// refused. The range and display still describe the old samples afterwards.
double QZ_Var1D::Demean() {
    if (count <= 0 || !data || kind != kVarReal)
        return 0.0;
    const double m = GetMean();
    for (int i = 0; i < count; ++i)
        data[i] -= m;
    return m;
}

// Weights 1/4, 1/2, 1/4 on interior samples, so a lone 4 among zeros becomes 1, 2, 1 after one
// pass. The end samples never change. Unlike the grid version, a pass count of 0 or less does
// nothing.
void QZ_Var1D::Smooth(int passes, int option) {
    (void)option;
    if (!data || count < 3 || passes <= 0)
        return;
    const int c = ComponentsPerSample();
    std::vector<double> w(static_cast<std::size_t>(count));
    for (int part = 0; part < c; ++part) {
        auto at = [&](int j) -> double& { return data[static_cast<std::size_t>(j) * c + part]; };
        for (int p = 0; p < passes; ++p) {
            // A whole pass is gathered in w before it is copied back, since at(j - 1) must still
            // be the old value when w[j] is worked out.
            for (int j = 1; j < count - 1; ++j)
                w[j] = (2.0 * at(j) + at(j - 1) + at(j + 1)) / 4.0;
            for (int j = 1; j < count - 1; ++j)
                at(j) = w[j];
        }
    }
}

QZ_Var1D* QZ_Var1D::Setup(int n, double minValue, double maxValue, const std::string& nameText,
                          const std::string& unitText, int tagValue) {
    count = n;
    std::string s = TrimNumberText(nameText);
    // Each call takes one zero from a run, so two calls take up to two. "1.00e+05" becomes
    // "1.0e+05", then "1.e+05", and the next loop makes it "1.e+5".
    for (int k = 0; k < 2; ++k)
        s = ReplaceAll(s, "0e+", "e+");
    for (int k = 0; k < 2; ++k)
        s = ReplaceAll(s, "e+0", "e+");
    for (int k = 0; k < 2; ++k)
        s = ReplaceAll(s, "0e-", "e-");
    for (int k = 0; k < 2; ++k)
        s = ReplaceAll(s, "e-0", "e-");
    name = s;
    unit = unitText;
    // Bounds that are practically equal mean that no range was given, so it is measured from the
    // samples. Without samples the previous range stays.
    if (std::fabs(maxValue - minValue) < 1e-10) {
        FindRange();
    } else {
        min = minValue;
        max = maxValue;
    }
    tag = tagValue;
    return this;
}

QZ_Var1D* QZ_Var1D::SetAutoRange(int n, const std::string& nameText, const std::string& unitText,
                                 int tagValue) {
    // The count has to be in place before FindRange, which scans that many samples; data must hold
    // at least n of them.
    count = n;
    name = nameText;
    unit = unitText;
    tag = tagValue;
    FindRange();
    const double lo = NiceFloor(min);
    const double hi = NiceCeil(max);
    // Setup replaces the name with its shortened form. Should the two rounded bounds coincide, it
    // falls back to the measured range.
    return Setup(n, lo, hi, nameText, unitText, tagValue);
}

// Keeps the caller's pointers without copying the samples. A minimum at or above the maximum asks
// for a measured range, and a display for the second array exists only when that array is given.
void QZ_Var1D::AttachData(const std::string& nameText, const std::string& unitText, double* values,
                          double* secondValues, int n, int sampleKind, double minValue, double maxValue,
                          double scaleValue, int logModeValue, int displayFlagValue) {
    SetAttributes(nameText, unitText, sampleKind, minValue, maxValue, scaleValue, logModeValue,
                  displayFlagValue);
    count = n;
    data = values;
    second = secondValues;
    // The row tables pointed into the old display arrays.
    ReleaseDisplay();
    displayBlock_ = NewDisplay(n);
    display = displayBlock_.get();
    if (secondValues) {
        display2Block_ = NewDisplay(n);
        display2 = display2Block_.get();
    }
    if (minValue >= maxValue)
        FindRange();
    // Comes last because it reads the kind, scale, count, range and display pointers set above.
    // The search is off so that a range given by the caller survives.
    UpdateScaledValues(false, false);
}

void QZ_Var1D::SetDataAutoRange(const std::string& nameText, const std::string& unitText, double* values,
                                double* secondValues, int n, int sampleKind, int logModeValue,
                                int displayFlagValue) {
    // The bounds 1.0 and -1.0 are deliberately the wrong way round, which makes AttachData measure
    // the range.
    AttachData(nameText, unitText, values, secondValues, n, sampleKind, 1.0, -1.0, 1.0, logModeValue,
               displayFlagValue);
}

// Rebuilds the display from the raw samples in a fixed order: scale, then normalise, then
// logarithm. Because it starts from the samples each time, repeated calls do not pile up. The
// stored range itself changes only with rangeSearch.
void QZ_Var1D::UpdateScaledValues(bool rangeSearch, bool normalise) {
    if (rangeSearch)
        FindRange();
    displayMin = min * scale;
    displayMax = max * scale;
    displayBase = min < max ? min : max;

    const int c = ComponentsPerSample();
    auto fill = [&](const double* source, double* target) {
        if (!source || !target)
            return;
        for (int i = 0; i < count; ++i) {
            const double* v = source + static_cast<std::size_t>(i) * c;
            double m = v[0];
            if (c == 2)
                m = std::sqrt(v[0] * v[0] + v[1] * v[1]);
            else if (c == 3)
                m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            target[i] = m * scale;
        }
    };
    fill(data, display);
    fill(second, display2);

    const int n = count > 0 ? count : 0;
    if (normalise) {
        // Divides by the scaled maximum of the range, so a range of 2 to 8 is shown as 0.25 to 1.
        // The second array uses the same factor, which keeps the two comparable.
        const double g = 1.0 / displayMax;
        for (double* a : {display, display2})
            if (a)
                for (int i = 0; i < n; ++i)
                    a[i] *= g;
        displayMin *= g;
        displayMax = 1.0;
    }

    if (logMode != kLogNone) {
        displayMin = std::log10(std::fabs(displayMin));
        // The negated test catches NaN as well as the minus infinity that a zero bound gives. The
        // different floors, -30 here and -28 below, keep two zero bounds apart.
        if (!(displayMin >= -30.0))
            displayMin = -30.0;
        displayMax = std::log10(std::fabs(displayMax));
        if (!(displayMax >= -28.0))
            displayMax = -28.0;
        displayBase = -30.0;
        // Bounds move away from zero to whole decades: 0.02 gives -1.70 and then -2, and 300 gives
        // 2.48 and then 3.
        displayMin = displayMin > 0.0 ? std::ceil(displayMin) : std::floor(displayMin);
        displayMax = displayMax > 0.0 ? std::ceil(displayMax) : std::floor(displayMax);
        for (double* a : {display, display2})
            if (a)
                for (int i = 0; i < n; ++i)
                    a[i] = std::log10(std::fabs(a[i]));
    }
}

// Overwrites the caller's samples, so a second call would take the logarithm of the logarithm. The
// second array is left as it is.
void QZ_Var1D::ToLog10() {
    if (data && count > 0) {
        const int c = ComponentsPerSample();
        for (int i = 0; i < count; ++i) {
            double* v = data + static_cast<std::size_t>(i) * c;
            if (c == 1) {
                v[0] = v[0] > 0.0 ? std::log10(v[0]) : -30.0;
                continue;
            }
            // Keeps the direction; the length becomes log10 of it.
            double len = 0.0;
            for (int k = 0; k < c; ++k)
                len += v[k] * v[k];
            // The small addend keeps both the logarithm and the division finite for a zero vector,
            // whose components then stay 0. For (3, 4) the length is 5, the factor 0.699 / 5 =
            // 0.14, and the result about (0.42, 0.56).
            const double a = std::sqrt(len) + 1e-30;
            const double g = std::log10(a) / a;
            for (int k = 0; k < c; ++k)
                v[k] *= g;
        }
    }
    // The old range belongs to the values before the logarithm, so it is measured again.
    UpdateScaledValues(true, false);
}

// Records the shape even when no tables can be made; displayRows is null in that case and must be
// checked. The tables view the display arrays without copying, so attaching new data drops them.
void QZ_Var1D::SetShape(int rowCount, int colCount) {
    rows = rowCount;
    cols = colCount;
    ReleaseRowTables();
    if (rowCount <= 0 || colCount < 0)
        return;
    // The product is taken in 64 bits so that a large shape cannot overflow and slip past the
    // check. A shape smaller than the series is accepted.
    if (static_cast<std::int64_t>(rowCount) * colCount > count)
        return;
    auto table = [&](double* block) -> std::unique_ptr<double* []> {
        if (!block)
            return nullptr;
        std::unique_ptr<double*[]> t(new (std::nothrow) double*[static_cast<std::size_t>(rowCount)]);
        if (!t)
            return nullptr;
        for (int i = 0; i < rowCount; ++i)
            t[i] = block + static_cast<std::size_t>(i) * colCount;
        return t;
    };
    displayRowTable_ = table(display);
    display2RowTable_ = table(display2);
    displayRows = displayRowTable_.get();
    display2Rows = display2RowTable_.get();
}

// Copies display values, already scaled, into an R x C matrix in the order named. Cells beyond the
// end of the series keep their contents, and an unknown order changes nothing. The result is 1 in
// every case, so it does not tell whether anything was copied.
int QZ_Var1D::ToMatrix(double** m, int R, int C, const std::string& order) const {
    if (!m || !display || R <= 0 || C <= 0)
        return 1;
    const std::string o = ToUpperAscii(order);
    int i = 0;
    auto next = [&](double& cell) {
        if (i < count)
            cell = display[i++];
    };
    if (o == "YXZ") {
        for (int j = 0; j < C; ++j)
            for (int k = 0; k < R; ++k)
                next(m[k][j]);
    } else if (o == "Y-XZ") {
        // Columns are filled from the bottom row up: samples a, b, c, d in a 2 x 2 matrix give the
        // rows (b, d) and (a, c).
        for (int j = 0; j < C; ++j)
            for (int k = R - 1; k >= 0; --k)
                next(m[k][j]);
    } else if (o == "XYZ") {
        for (int j = 0; j < R; ++j)
            for (int k = 0; k < C; ++k)
                next(m[j][k]);
    } else if (o == "XY-Z") {
        for (int j = 0; j < R; ++j)
            for (int k = 0; k < C; ++k)
                next(m[R - 1 - j][k]);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Series file

int QZ_Var1D::WriteSeries(std::FILE* f, char mode, int bytesPerValue, double header) {
    // Writes the raw samples, not the display copy. In binary the header value is always 8 bytes,
    // and a sample size other than 8 means floats. In text only real samples carry an index in
    // front.
    if (!f || !data || count <= 0)
        return 0;
    const int c = ComponentsPerSample();
    const std::size_t n = static_cast<std::size_t>(count) * c;
    bool ok = true;
    if (mode == 'b') {
        ok = WriteLE64(f, header);
        for (std::size_t i = 0; ok && i < n; ++i)
            ok = bytesPerValue == 8 ? WriteLE64(f, data[i]) : WriteLE32(f, static_cast<float>(data[i]));
    } else {
        ok = std::fprintf(f, "%e\n", header) > 0;
        for (int i = 0; ok && i < count; ++i) {
            const double* v = data + static_cast<std::size_t>(i) * c;
            if (c == 1)
                ok = std::fprintf(f, "%d %e\n", i, v[0]) > 0;
            else if (c == 2)
                ok = std::fprintf(f, "%e %e\n", v[0], v[1]) > 0;
            else
                ok = std::fprintf(f, "%e %e %e\n", v[0], v[1], v[2]) > 0;
        }
    }
    return ok ? 1 : 0;
}

int QZ_Var1D::SaveSeries(const std::string& path, char mode, int bytesPerValue, double header) {
    if (!data || count <= 0)
        return 0;
    return SaveThroughTemporary(path,
                                [&](std::FILE* f) { return WriteSeries(f, mode, bytesPerValue, header); });
}

// The kind, count, mode and size must match those used for writing, and data must have room for
// every component. Content after the last expected sample is ignored.
int QZ_Var1D::LoadSeries(const std::string& path, double* header, char mode, int bytesPerValue) {
    if (!data || count <= 0)
        return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    const int c = ComponentsPerSample();
    const std::size_t n = static_cast<std::size_t>(count) * c;
    // Read into a copy: a short file leaves the samples as they were.
    std::vector<double> values;
    double head = 0.0;
    bool ok = true;
    // The exception is caught here so that control still reaches the fclose below.
    try {
        values.resize(n);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok && mode == 'b') {
        unsigned char b[8];
        ok = std::fread(b, 1, 8, f) == 8;
        if (ok)
            head = LoadLEDouble(b);
        const std::size_t size = bytesPerValue == 8 ? 8 : 4;
        for (std::size_t i = 0; ok && i < n; ++i) {
            ok = std::fread(b, 1, size, f) == size;
            if (ok)
                values[i] = size == 8 ? LoadLEDouble(b) : static_cast<double>(LoadLEFloat(b));
        }
    } else if (ok) {
        ok = std::fscanf(f, "%lf", &head) == 1;
        for (int i = 0; ok && i < count; ++i) {
            double* v = values.data() + static_cast<std::size_t>(i) * c;
            if (c == 1) {
                // The index column is read and dropped; samples are placed by their order in the
                // file.
                double index = 0.0;
                ok = std::fscanf(f, "%lf %lf", &index, &v[0]) == 2;
            } else if (c == 2) {
                ok = std::fscanf(f, "%lf %lf", &v[0], &v[1]) == 2;
            } else {
                ok = std::fscanf(f, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3;
            }
        }
    }
    std::fclose(f);
    if (!ok)
        return 0;
    // Reached only when every value was read, so the header output is likewise untouched on
    // failure. The range and display are not refreshed; that needs UpdateScaledValues.
    std::copy(values.begin(), values.end(), data);
    if (header)
        *header = head;
    return 1;
}

SimpleStatistics QZ_Var1D::GetSimpleStats() const {
    return ComputeSimpleStats(data, count);
}
