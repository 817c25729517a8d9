/*
 * Turns range texts into lists of sweep values and applies short edit commands to series. For a
 * range, SetFromText parses the numbers, the unit word and the scale, then Build walks from min
 * towards max and fills count and values, which GetValue and ExportToVar read afterwards. The
 * double and float classes share the templates here, so a change in one of those reaches both. The
 * unit factor is stored beside the values but not multiplied into them; the scale is. Series edits
 * work in place on the caller's array.
 */
#include "core/value_sweep.h"

#include "core/numeric_var.h"
#include "core/text_scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Stands in when SetFromText is given a maximum of zero or less.
constexpr int kDefaultMaxCount = 10000;

// Where the numbers of a range text start: after the first '=', unless it follows '+' or '*'.
const char* NumberText(const char* text) {
    // The first '=' normally ends the name: "Q0=300,1200" gives "300,1200". In "300,1200,+=50" it
    // belongs to the step, so the whole text is kept.
    const char* eq = std::strchr(text, '=');
    if (!eq || (eq > text && (eq[-1] == '+' || eq[-1] == '*')))
        return text;
    return eq + 1;
}

// The step after the next '=' from the third character on ("+=0.5", "*=2"); null without one.
const char* StepText(const char* numbers) {
    // Keeps numbers + 2 below from pointing past the end of a shorter text.
    if (std::strlen(numbers) < 3)
        return nullptr;
    const char* eq = std::strchr(numbers + 2, '=');
    return eq ? eq + 1 : nullptr;
}

template <class T> int ParseRangeT(const char* text, T& min, T& max, T& step) {
    // sscanf leaves a number it cannot read untouched, so these zeros stand for the missing ones.
    min = max = step = 0;
    if (!text)
        return 0;
    const char* numbers = NumberText(text);
    int n = 0;
    if constexpr (sizeof(T) == sizeof(double))
        n = std::sscanf(numbers, "%lf,%lf,%lf", &min, &max, &step);
    else
        n = std::sscanf(numbers, "%f,%f,%f", &min, &max, &step);
    // sscanf gives EOF, a negative number, for an empty text; callers get a plain count of 0.
    if (n < 0)
        n = 0;
    // For "300,1200,+=50" the scan above stops at "+=" with n = 2. The step 50 is then read after
    // the '=' and n becomes 3.
    if (n < 3) {
        const char* s = StepText(numbers);
        if (!s)
            return n;
        int k = 0;
        if constexpr (sizeof(T) == sizeof(double))
            k = std::sscanf(s, "%lf", &step);
        else
            k = std::sscanf(s, "%f", &step);
        if (k == 1)
            ++n;
    }
    return n;
}

// The sweep walk shared by both forms: T is the value type.
template <class T>
void BuildSweep(T min, T max, T step, bool geometric, int maxCount, T scale, int& count,
                std::vector<T>& values) {
    // The walks below all repeat this one recurrence from min, so their rounding errors agree and
    // the count fits the stored values.
    auto next = [&](T m) -> T { return geometric ? m * step : m + step; };
    const bool ascending = min < max;
    const bool descending = min > max;
    auto reached = [&](T m) {
        // Single precision absorbs the rounding of repeated steps. Ten steps of 0.1 from 0 give
        // 0.9999999999999999 in double, which as a float equals 1; a comparison in double would
        // miss the limit and add one more value.
        const float fm = static_cast<float>(m);
        const float fx = static_cast<float>(max);
        return (ascending && fm >= fx) || (descending && fm <= fx);
    };
    // An additive step of zero takes the other branch and never gets nearer to max, so its count
    // stays at maxCount.
    if ((min <= max && step < 0) || (min >= max && step > 0)) {
        count = 1;
    } else {
        // From 300 to 1200 by 50 the limit is met at k = 18, so count becomes 19 with the start
        // included.
        count = maxCount;
        T m = min;
        for (int k = 1; k <= maxCount - 1; ++k) {
            m = next(m);
            if (reached(m)) {
                count = k + 1;
                break;
            }
        }
    }
    // A negative maxCount handed to Build ends as an empty sweep; the list still gets one entry,
    // min times the scale.
    if (count < 0)
        count = 0;
    values.clear();
    try {
        // The extra slot is for the step after the last value. When memory runs out the sweep is
        // left empty, with count 0 and no values.
        values.resize(static_cast<std::size_t>(count) + 1);
    } catch (const std::bad_alloc&) {
        count = 0;
        return;
    }
    T m = min;
    for (int i = 0; i <= count; ++i) {
        values[static_cast<std::size_t>(i)] = scale * m;
        m = next(m);
    }
    // The check runs on unscaled values. From 0 to 1 by 0.3 the walk gives 0, 0.3, 0.6, 0.9, 1.2;
    // the 1.2 lies past max and is stored as 1, while the extra entry stays 1.5.
    if (count >= 1) {
        T last = min;
        for (int i = 0; i < count - 1; ++i)
            last = next(last);
        if ((ascending && last > max) || (descending && last < max))
            values[static_cast<std::size_t>(count - 1)] = scale * max;
    }
}

template <class T> void ExportValues(QZ_Var1D& var, int count, const std::vector<T>& values) {
    var.count = count;
    if (!var.data)
        return;
    // count and values are public and can be changed apart from each other, so the loop stops at
    // the shorter of the two.
    for (int i = 0; i < count && static_cast<std::size_t>(i) < values.size(); ++i)
        var.data[i] = static_cast<double>(values[static_cast<std::size_t>(i)]);
}

// The members QZ_Range and QZ_RangeF share, in their own precision.
template <class Range, class T>
void BuildRange(Range& r, T minValue, T maxValue, T stepValue, T unitFactorValue, bool geometricValue,
                int maxCount, float scaleValue) {
    r.min = minValue;
    r.max = maxValue;
    r.step = stepValue;
    r.unitFactor = unitFactorValue;
    r.geometric = geometricValue;
    r.scale = scaleValue;
    // r.count and r.values are passed by reference and receive the result of the walk.
    BuildSweep<T>(r.min, r.max, r.step, r.geometric, maxCount, r.scale, r.count, r.values);
}

template <class Range>
void ExportRange(Range& r, QZ_Var1D& var, const std::string& nameText, const std::string& unitText,
                 int tagValue) {
    r.geometric = false;
    ExportValues(var, r.count, r.values);
    var.Setup(r.count, r.min, r.max, nameText, unitText, tagValue);
}

template <class Range> auto RangeValue(const Range& r, int i) {
    using T = typename decltype(r.values)::value_type;
    if (i < 0 || static_cast<std::size_t>(i) >= r.values.size())
        return T(0);
    return r.values[static_cast<std::size_t>(i)];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

int ParseRange(const char* text, double& min, double& max, double& step, double* unitFactor, bool* geometric,
               std::string* unitLabel) {
    const int n = ParseRangeT<double>(text, min, max, step);
    // A null text gives false here, and GetUnitFactor answers it with 1 and "SI".
    if (geometric)
        *geometric = text && (std::strstr(text, "log") || std::strstr(text, "*="));
    if (unitFactor)
        *unitFactor = GetUnitFactor(text, unitLabel);
    return n;
}

int ParseRangeF(const char* text, float& min, float& max, float& step, float* unitFactor, bool* geometric,
                std::string* unitLabel) {
    const int n = ParseRangeT<float>(text, min, max, step);
    if (geometric)
        *geometric = text && (std::strstr(text, "log") || std::strstr(text, "Log") ||
                              std::strstr(text, "LOG") || std::strstr(text, "*="));
    if (unitFactor)
        *unitFactor = static_cast<float>(GetUnitFactor(text, unitLabel));
    return n;
}

double GetUnitFactor(const char* text, std::string* label) {
    struct Word {
        const char* a;
        const char* b;
        double factor;
        const char* label;
    };
    // The order of this table decides, not the position in the text. "/yr" must stand before "yr"
    // and "/km" before "km", because the shorter word is also found inside the longer one and
    // would give the inverse factor. "5,50 ms" matches nothing until the "ms" entry and gives
    // 0.001. The year is 365.25 days of 86400 seconds.
    static const Word words[] = {
        {"/yr", "/year", 1.0 / 3.15576e7, "/yr"},
        {"/day", nullptr, 1.0 / 86400.0, "/day"},
        {"/hou", nullptr, 1.0 / 3600.0, "/hou"},
        {"/min", nullptr, 1.0 / 60.0, "/min"},
        {"/ms", nullptr, 1000.0, "/ms"},
        {"/us", nullptr, 1000000.0, "/us"},
        {"yr", "year", 3.15576e7, "yr"},
        {"day", nullptr, 86400.0, "day"},
        {"hou", nullptr, 3600.0, "hou"},
        {"min", nullptr, 60.0, "min"},
        {"ms", nullptr, 0.001, "ms"},
        {"us", nullptr, 0.000001, "us"},
        {"/km", nullptr, 0.001, "/km"},
        {"/cm", nullptr, 100.0, "/cm"},
        {"/mm", nullptr, 1000.0, "/mm"},
        {"km", nullptr, 1000.0, "km"},
        {"cm", nullptr, 0.01, "cm"},
        {"mm", nullptr, 0.001, "mm"},
        {"/MPa", nullptr, 0.000001, "/MPa"},
        {"MPa", nullptr, 1000000.0, "MPa"},
    };
    double factor = 1.0;
    const char* found = "SI";
    if (text) {
        for (const Word& w : words) {
            if (std::strstr(text, w.a) || (w.b && std::strstr(text, w.b))) {
                factor = w.factor;
                found = w.label;
                break;
            }
        }
    }
    if (label)
        *label = found;
    return factor;
}

// ---------------------------------------------------------------------------------------------
// QZ_Range

QZ_Range::QZ_Range(const std::string& text, int maxCount) {
    SetFromText(text, maxCount);
}

void QZ_Range::SetFromText(const std::string& text, int maxCount) {
    double lo = 0.0, hi = 0.0, st = 0.0, factor = 1.0;
    bool geo = false;
    std::string label;
    ParseRange(text.c_str(), lo, hi, st, &factor, &geo, &label);
    double s = ScanFloatAfterKey(text.c_str(), "S=", 1.0f);
    // Multiplying zero never leaves zero, so a geometric sweep gets a small start instead.
    // "f=0,1000*=10" starts at 0.01 and reaches 1000 after five steps, which makes six values.
    if (geo && std::fabs(lo) < 1e-15)
        lo = hi * 0.00001;
    // A scale of zero would turn all values into 0; it and negative ones are replaced by 1.
    if (s < 1e-15)
        s = 1.0;
    unitLabel = label;
    Build(lo, hi, st, factor, geo, maxCount > 0 ? maxCount : kDefaultMaxCount, static_cast<float>(s));
}

void QZ_Range::Build(double minValue, double maxValue, double stepValue, double unitFactorValue,
                     bool geometricValue, int maxCount, float scaleValue) {
    BuildRange(*this, minValue, maxValue, stepValue, unitFactorValue, geometricValue, maxCount, scaleValue);
}

void QZ_Range::ExportToVar(QZ_Var1D& var, const std::string& nameText, const std::string& unitText,
                           int tagValue) {
    ExportRange(*this, var, nameText, unitText, tagValue);
}

double QZ_Range::GetValue(int i) const {
    return RangeValue(*this, i);
}

// ---------------------------------------------------------------------------------------------
// QZ_RangeF

QZ_RangeF::QZ_RangeF(const std::string& text, int maxCount) {
    SetFromText(text, maxCount);
}

void QZ_RangeF::SetFromText(const std::string& text, int maxCount) {
    float lo = 0.0f, hi = 0.0f, st = 0.0f, factor = 1.0f;
    bool geo = false;
    std::string label;
    ParseRangeF(text.c_str(), lo, hi, st, &factor, &geo, &label);
    const float s = ScanFloatAfterKey(text.c_str(), "S=", 1.0f);
    // The same replacement of a zero start as in QZ_Range, but the scale is passed on as read, so
    // a negative one mirrors the values.
    if (geo && std::fabs(lo) < 1e-15f)
        lo = hi * 0.00001f;
    unitLabel = label;
    Build(lo, hi, st, factor, geo, maxCount > 0 ? maxCount : kDefaultMaxCount, s);
}

void QZ_RangeF::Build(float minValue, float maxValue, float stepValue, float unitFactorValue,
                      bool geometricValue, int maxCount, float scaleValue) {
    BuildRange(*this, minValue, maxValue, stepValue, unitFactorValue, geometricValue, maxCount, scaleValue);
}

void QZ_RangeF::ExportToVar(QZ_Var1D& var, const std::string& nameText, const std::string& unitText,
                            int tagValue) {
    ExportRange(*this, var, nameText, unitText, tagValue);
}

float QZ_RangeF::GetValue(int i) const {
    return RangeValue(*this, i);
}

// ---------------------------------------------------------------------------------------------
// Series edits

namespace {

// Repeated 1-2-1 smoothing of the interior converges to the straight line between the end samples:
// its slowest part shrinks by about 1 - 2.5 / n^2 a pass, so after 16 n^2 passes
// nothing changes in double precision any more. Longer series are held to about
// 2 x 10^8 sample updates, so that no count can keep the program busy.
template <class T> void SmoothPasses(T* v, int n, int passes) {
    if (n < 3 || passes <= 0)
        return;
    // For n = 100 this bound is 160000 passes and the work limit 2000000, so convergence decides;
    // from n = 233 on the work limit is the smaller. The product needs 64 bits, since it passes
    // the int range above 11585 samples.
    const std::int64_t converged = 16 * static_cast<std::int64_t>(n) * n;
    const std::int64_t workLimit = std::max<std::int64_t>(100, 200000000 / n);
    passes = static_cast<int>(std::min<std::int64_t>({passes, converged, workLimit}));
    T* w = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (!w)
        return;
    for (int p = 0; p < passes; ++p) {
        // Each pass reads from a copy, so a value already smoothed in this pass does not flow into
        // its right neighbour. The samples 0, 4, 0 become 0, 2, 0; the two ends are never written.
        for (int i = 0; i < n; ++i)
            w[i] = v[i];
        for (int i = 1; i < n - 1; ++i)
            v[i] = (2 * w[i] + w[i - 1] + w[i + 1]) / 4;
    }
    delete[] w;
}

// The numbers are separated by blanks, not by commas as in range texts. Those that cannot be read
// keep the caller's values.
template <class T> int ScanFour(const char* text, T& a, T& b, T& c, T& d) {
    int n = 0;
    if constexpr (sizeof(T) == sizeof(double))
        n = std::sscanf(text, "%lf %lf %lf %lf", &a, &b, &c, &d);
    else
        n = std::sscanf(text, "%f %f %f %f", &a, &b, &c, &d);
    return n < 0 ? 0 : n;
}

// The first letter is tested before any number is read. The 'S' and 'C' branches return on every
// path, so a malformed one changes nothing and is never taken for a constant or a ramp.
template <class T> void ApplyEdit(const char* command, T* v, const float* t, int n, bool noise) {
    if (!command || !v || n <= 0)
        return;
    if (command[0] == 'S') {
        // A count that does not fit an int is refused, not wrapped.
        if (std::strlen(command) < 2)
            return;
        char* end = nullptr;
        errno = 0;
        // The text starts after "S=". If end has not moved there were no digits, and errno tells
        // of a number too large for a long.
        const long passes = std::strtol(command + 2, &end, 10);
        if (end != command + 2 && errno == 0 && passes > 0 && passes <= INT_MAX)
            SmoothPasses(v, n, static_cast<int>(passes));
        return;
    }
    if (command[0] == 'C') {
        T x0 = 0, w = 0, a = 0, b = 0;
        // Three numbers give a flat top, since b then takes the value of a. With two, a and b are
        // both 0 and the window is set to zero.
        const int k = std::strlen(command) >= 2 ? ScanFour(command + 2, x0, w, a, b) : 0;
        if (k < 4)
            b = a;
        if (!t || k < 2)
            return;
        for (int i = 0; i < n; ++i) {
            // For "C=5 2 10 0" the sample at t = 6 has d = 1 and becomes 10 + 1 * (0 - 10) / 2 =
            // 5. Samples farther than w from x0 keep their value.
            const T d = std::fabs(static_cast<T>(t[i]) - x0);
            if (d <= w)
                // A zero width is the apex alone, at a.
                v[i] = w > 0 ? a + d * (b - a) / w : a;
        }
        return;
    }
    // For double series noise is false; "RND:A" then goes on to the number scan, which reads
    // nothing, and the series stays as it is.
    if (noise && std::strstr(command, "RND:")) {
        T amplitude = 0;
        if (std::strlen(command) >= 4) {
            float f = 0.0f;
            if (std::sscanf(command + 4, "%f", &f) == 1)
                amplitude = static_cast<T>(f);
        }
        // This restarts the sequence of rand for the whole program.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        for (int i = 0; i < n; ++i) {
            // The remainder gives the same range whatever RAND_MAX is. r / 32768 - 0.5 runs from
            // -0.5 to just under 0.5, so an amplitude of 3 adds from -3 to just under 3.
            const T r = static_cast<T>(std::rand() % 32768);
            v[i] += (r / 32768 - static_cast<T>(0.5)) * 2 * amplitude;
        }
        return;
    }
    T x1 = 0, x2 = 0, a = 0, b = 0;
    const int k = ScanFour(command, x1, x2, a, b);
    // A constant needs no abscissa, so this case comes before the test of t.
    if (k == 1) {
        for (int i = 0; i < n; ++i)
            v[i] = x1;
        return;
    }
    // Two numbers give no ramp value: nothing to do.
    if (k < 3 || !t)
        return;
    if (k == 3)
        b = a;
    // The search for both ends expects t in ascending order. The margin of 0.0001 takes in samples
    // that miss a limit only by rounding.
    int first = -1;
    for (int i = 0; i < n; ++i)
        if (t[i] >= x1 - static_cast<T>(0.0001)) {
            first = i;
            break;
        }
    if (first < 0)
        return;
    // Stays -1 when all of t lies above x2, and the loop below then does not run.
    int last = -1;
    for (int i = n - 1; i >= 0; --i)
        if (t[i] <= x2 + static_cast<T>(0.0001)) {
            last = i;
            break;
        }
    // For "10 20 0 5" the sample at t = 12 becomes 0 + 5 * 2 / 10 = 1.
    for (int i = first; i <= last; ++i)
        // A ramp of zero length holds a.
        v[i] = x2 != x1 ? a + (b - a) * (static_cast<T>(t[i]) - x1) / (x2 - x1) : a;
}

} // namespace

void ApplySeriesEdit(const char* command, float* values, const float* t, int count) {
    ApplyEdit<float>(command, values, t, count, true);
}

void ApplySeriesEdit(const char* command, double* values, const float* t, int count) {
    ApplyEdit<double>(command, values, t, count, false);
}
