#pragma once
// Numeric variables: named, unit-carrying views of numbers owned elsewhere, with a value range, a
// display scale, a sample kind, a log mode and an owned display copy of the (scaled) values.
// QZ_Var0D is the common base; QZ_Var1D is the series (the column type of the data tables). The grid
// and volume siblings are in core/numeric_grid.h.
//
// Sample kinds: real (one double per sample), complex (re, im) and three components (x, y, z). The
// data arrays belong to the caller and must outlive the variable's use of them; the display arrays
// belong to the variable.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

enum VarKind : std::int16_t { kVarReal = 0, kVarComplex = 1, kVarVector3 = 2 };
// Both non-zero modes display log10 values; they differ in the label prefix.
enum VarLogMode : std::int16_t { kLogNone = 0, kLogDecimal = 1, kLogNatural = 2 };

struct SimpleStatistics;

class QZ_Var0D {
public:
    QZ_Var0D() = default;
    // Virtual so that a variable deleted through its base releases its display arrays.
    virtual ~QZ_Var0D() = default;

    // ---- Virtual operations (the same order in every variable class) ----
    virtual int GetTag() { return tag; }
    virtual void SetTag(int value) { tag = value; }
    // Writes the values to an open stream; 'b' binary, anything else text. 1 written, 0 not.
    virtual int WriteData(std::FILE* stream, char mode);
    virtual int SaveData(const std::string& path, char mode);
    virtual void FindRange() {}
    virtual double GetMean() { return 0.0; }
    virtual void SetRange(double minValue, double maxValue) {
        min = minValue;
        max = maxValue;
    }
    virtual void SetMin(double value) { min = value; }
    virtual void SetMax(double value) { max = value; }
    // The option is not read.
    virtual void Smooth(int passes, int option) {
        (void)passes;
        (void)option;
    }

    // ---- Plain operations ----
    // Stores every attribute; the name gets the log prefix ("log, ", "ln, ") and the number-text
    // trimming of TrimNumberText.
    void SetAttributes(const std::string& nameText, const std::string& unitText, int sampleKind,
                       double minValue, double maxValue, double scaleValue, int logModeValue,
                       int displayFlagValue);
    const char* GetUnit() const { return unit.c_str(); }
    const char* GetName() const { return name.c_str(); }

    std::string name;
    std::string unit;
    double min = 0.0;
    double max = 1.0;
    double mean = 0.0;
    double scale = 1.0;
    std::int16_t kind = kVarReal;
    std::int16_t logMode = kLogNone;
    std::int16_t plotSize = 20;
    std::int16_t plotFlags = 2;
    double displayMin = 0.0;
    double displayMax = 1.0;
    double displayBase = -999999.0;
    int option1 = 0;
    int option2 = 0;
    int option3 = 1;
    int displayFlag = 0;
    // Bit 0 X column, bit 1 Y column of a data table.
    int tag = 0;
    // Non-zero: the data tables keep only rows whose value lies in [min, max].
    int filterActive = 0;
    int option4 = -1;
    int option5 = -1;
};

class QZ_Var1D : public QZ_Var0D {
public:
    QZ_Var1D() = default;
    ~QZ_Var1D() override;
    QZ_Var1D(const QZ_Var1D&) = delete;
    QZ_Var1D& operator=(const QZ_Var1D&) = delete;

    // ---- Virtual operations ----
    // Range of the values (magnitudes for non-real kinds); a span below 1e-20 becomes 1.
    void FindRange() override;
    // Mean of the values (of the magnitudes for non-real kinds); 0 without data.
    double GetMean() override;
    // Passes of 1-2-1 smoothing of the interior samples, each component on its own.
    void Smooth(int passes, int option) override;
    // Count, name, unit and tag; the range found by FindRange, rounded out with NiceFloor and NiceCeil.
    virtual QZ_Var1D* SetAutoRange(int n, const std::string& nameText, const std::string& unitText,
                                   int tagValue);
    // Count, trimmed name, unit, range (from the data when |max - min| < 1e-10) and tag; the display copy
    // is left as it is.
    virtual QZ_Var1D* Setup(int n, double minValue, double maxValue, const std::string& nameText,
                            const std::string& unitText, int tagValue);
    // The series file: mode 'b' binary (8 bytes per value: doubles, any other size: floats), anything
    // else text. 1 written, 0 without data or when a write fails.
    virtual int WriteSeries(std::FILE* stream, char mode, int bytesPerValue, double header);
    // Writes the series file (through a temporary file renamed over the path); 1, or 0 without data
    // or when the file cannot be written (an old file of that name is then kept).
    virtual int SaveSeries(const std::string& path, char mode, int bytesPerValue, double header);
    // Reads a series file of count samples into the attached arrays; 1, or 0 without data, when the file
    // does not open or holds fewer values (the samples are then left as they were).
    virtual int LoadSeries(const std::string& path, double* header, char mode, int bytesPerValue);
    // Subtracts the mean of a real series and returns it; 0 without data or for non-real kinds.
    virtual double Demean();

    // ---- Plain operations ----
    // Attaches caller-owned samples (second may be null): attributes, count, fresh zeroed display
    // arrays, the range from the data when min >= max, then the display copy (no range search, no
    // normalising). Row tables of an earlier SetShape are dropped.
    void AttachData(const std::string& nameText, const std::string& unitText, double* values,
                    double* secondValues, int n, int sampleKind, double minValue, double maxValue,
                    double scaleValue, int logModeValue, int displayFlagValue);
    void SetDataAutoRange(const std::string& nameText, const std::string& unitText, double* values,
                          double* secondValues, int n, int sampleKind, int logModeValue,
                          int displayFlagValue);
    void UpdateScaledValues(bool rangeSearch, bool normalise);
    // Sample index as one number (value, modulus, vector length); 0 without data or outside the series.
    double GetMagnitude(int index) const;
    // Stores sample index (first only, first and second, or all three by kind); other indices ignored.
    void SetValue(int index, double first, double second, double third);
    void ToLog10();
    // Row tables over display and display2 (row i = array + i x cols); none when rows x cols exceeds
    // the count.
    void SetShape(int rowCount, int colCount);
    // Copies the display values into the R x C matrix in the order "YXZ", "Y-XZ", "XYZ" or "XY-Z"
    // (case ignored); any other text copies nothing. Never reads past the count. Returns 1.
    int ToMatrix(double** matrix, int R, int C, const std::string& order) const;

    // Descriptive statistics of the samples (data and count).
    SimpleStatistics GetSimpleStats() const;

    int count = 0;
    int rows = 0;
    int cols = 0;
    // data and second are the caller's; display, display2 and the row tables observe the series' own
    // blocks below.
    double* data = nullptr;
    double* second = nullptr;
    double* display = nullptr;
    double* display2 = nullptr;
    double** displayRows = nullptr;
    double** display2Rows = nullptr;
    // X units per sample on the series plot's horizontal axis.
    double axisStep = 1.0;

private:
    void ReleaseDisplay();
    void ReleaseRowTables();
    int ComponentsPerSample() const;

    std::unique_ptr<double[]> displayBlock_;
    std::unique_ptr<double[]> display2Block_;
    std::unique_ptr<double*[]> displayRowTable_;
    std::unique_ptr<double*[]> display2RowTable_;
};

// ---- Helpers shared by the variable classes ----

// The number-text trimming of variable names: text + "," with ".000000," ... ".0," replaced by "."
// (every occurrence, longest first), then trailing commas removed ("f=5.000000" gives "f=5.").
std::string TrimNumberText(const std::string& text);
