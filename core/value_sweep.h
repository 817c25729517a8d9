#pragma once
// Value sweeps from parameter texts ("Q0=300,1200,+=50", "f=1,1000*=10 S=2"), unit words and the
// small edit commands of series.
//
// A range text is name=min,max,step; "+=" or "*=" may introduce the step, "*=" or "log" makes the
// sweep geometric, "S=" gives a scale applied to the values. The value list holds count + 1 values:
// the one after the last is the next step, so bin i spans values i and i + 1.

#include <cstdint>
#include <string>
#include <vector>

class QZ_Var1D;

class QZ_Range {
public:
    QZ_Range() = default;
    // SetFromText; a maximum count of 0 means 10000.
    QZ_Range(const std::string& text, int maxCount);
    virtual ~QZ_Range() = default;
    QZ_Range(const QZ_Range&) = default;
    QZ_Range& operator=(const QZ_Range&) = default;

    void SetFromText(const std::string& text, int maxCount);
    // Walks from min by step (times step when geometric) until a value reaches max (compared in single
    // precision), at most maxCount values; an overshooting last value becomes max. Wrong-signed steps
    // give one value.
    void Build(double minValue, double maxValue, double stepValue, double unitFactorValue,
               bool geometricValue, int maxCount, float scaleValue);
    // Count values into the variable's attached samples (which must hold count values; none are stored
    // without data), then its Setup (count, min, max, name, unit, tag). The geometric flag is cleared:
    // the export is linear.
    void ExportToVar(QZ_Var1D& var, const std::string& nameText, const std::string& unitText, int tagValue);
    // Value i (0 .. count); 0 outside the list.
    double GetValue(int i) const;

    double min = 0.0;
    double max = 1.0;
    double step = 0.1;
    double unitFactor = 1.0;
    double scale = 1.0;
    bool geometric = false;
    int count = 0;
    std::vector<double> values;
    std::string unitLabel;
};

class QZ_RangeF {
public:
    QZ_RangeF() = default;
    QZ_RangeF(const std::string& text, int maxCount);
    virtual ~QZ_RangeF() = default;
    QZ_RangeF(const QZ_RangeF&) = default;
    QZ_RangeF& operator=(const QZ_RangeF&) = default;

    // As QZ_Range, except that any scale is kept.
    void SetFromText(const std::string& text, int maxCount);
    void Build(float minValue, float maxValue, float stepValue, float unitFactorValue, bool geometricValue,
               int maxCount, float scaleValue);
    void ExportToVar(QZ_Var1D& var, const std::string& nameText, const std::string& unitText, int tagValue);
    float GetValue(int i) const;

    float min = 0.0f;
    float max = 1.0f;
    float step = 0.1f;
    float unitFactor = 1.0f;
    float scale = 1.0f;
    bool geometric = false;
    int count = 0;
    std::vector<float> values;
    std::string unitLabel;
};

// Reads min, max and step of a range text (all 0 when unreadable) and returns the number of values
// read. The numbers start after the first '=' unless it follows '+' or '*'. When given: the unit
// factor (GetUnitFactor of the whole text, with its label) and the geometric flag ("log" or "*=";
// the float form also takes "Log" and "LOG").
int ParseRange(const char* text, double& min, double& max, double& step, double* unitFactor = nullptr,
               bool* geometric = nullptr, std::string* unitLabel = nullptr);
int ParseRangeF(const char* text, float& min, float& max, float& step, float* unitFactor = nullptr,
                bool* geometric = nullptr, std::string* unitLabel = nullptr);

// The factor of the first unit word found in the text (case counts) to SI units, and its short label;
// 1 and "SI" when none is found.
double GetUnitFactor(const char* text, std::string* label = nullptr);

// Edit commands on a series of count values over the abscissa t:
//   "S=k"            k passes of 1-2-1 smoothing of the interior values
//   "C=x0 w a b"     a cone: a at x0 to b at distance w (b = a when left out)
//   "RND:A"          adds uniform noise of amplitude A (float form only; reseeded from the clock)
//   "v"              every value set to v
//   "x1 x2 a [b]"    a ramp from a at x1 to b at x2 over the values with t in [x1, x2]
// A text from which no number reads changes nothing.
void ApplySeriesEdit(const char* command, float* values, const float* t, int count);
void ApplySeriesEdit(const char* command, double* values, const float* t, int count);
