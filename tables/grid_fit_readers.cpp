// The cell readers of the grid sheets: typed values taken back out of the cell texts.
#include "tables/grid_fit.h"

#include "core/text.h"
#include "core/time_calendar.h"
#include "core/value_sweep.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The text after the first '=' (the whole text without one).
const char* AfterEquals(const std::string& text) {
    // The result points into text, so the string must outlive it; the readers below hold the cell
    // text in a local for that reason. From "x=2,5" it yields "2,5".
    const std::size_t at = text.find('=');
    return text.c_str() + (at == std::string::npos ? 0 : at + 1);
}

} // namespace

// Reads at most three digits from the start and stops at the first other character: "12:Name"
// gives 12, "1234" gives 123, and an empty or unnumbered text gives 0. After a leading minus a
// single digit is read, so "-1" gives -1.
int QZ_GridFit::ParseChoiceNumber(const std::string& text) {
    // The index test comes first so that a short text is not read past its end, and the cast keeps
    // std::isdigit defined for chars with negative values.
    const auto digit = [&text](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    if (text.size() >= 2 && text[0] == '-' && digit(1))
        return -(text[1] - '0');
    int n = 0;
    for (std::size_t i = 0; i < 3 && digit(i); ++i)
        n = n * 10 + (text[i] - '0');
    return n;
}

int QZ_GridFit::GetCellChoice(int col, int row) const {
    return ParseChoiceNumber(QuickGetText(col, row));
}

std::string QZ_GridFit::GetCellTextAfter(int col, int row, char separator) const {
    const std::string text = QuickGetText(col, row);
    const std::size_t at = text.find(separator);
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Scanning starts behind key, or at the start of the text when key is null, empty or not found, so
// with key "=" both "H=0.4" and a plain "0.4" give 0.4. Text without a number there gives 0.
float QZ_GridFit::GetCellFloatAfter(int col, int row, const char* key, int scale) const {
    const std::string text = QuickGetText(col, row);
    const char* p = text.c_str();
    if (key && key[0] != '\0')
        if (const char* found = std::strstr(p, key))
            p = found + std::strlen(key);
    float v = 0.0f;
    if (std::sscanf(p, "%f", &v) != 1)
        return 0.0f;
    // The factor is taken from the whole cell text, not just from the part behind key.
    if (scale)
        v *= static_cast<float>(GetUnitFactor(text.c_str()));
    return v;
}

int QZ_GridFit::GetCellIntPair(int col, int row, int& a, int& b, int scale) const {
    const std::string text = QuickGetText(col, row);
    // The scan works on copies, and only the values really read are scaled and written back, so a
    // cell holding one number leaves b as the caller had it.
    int x = a, y = b;
    const int n = std::sscanf(AfterEquals(text), "%d,%d", &x, &y);
    const double f = scale ? GetUnitFactor(text.c_str()) : 1.0;
    // The cast drops the fraction: 3 with a factor of 0.5 becomes 1.
    if (n >= 1)
        a = static_cast<int>(x * f);
    if (n >= 2)
        b = static_cast<int>(y * f);
    // sscanf returns the negative EOF for an empty text; callers see that as 0 values read.
    return n < 0 ? 0 : n;
}

// Reads back what FloatPair writes: in "0.500000, 2.000000" the comma must directly follow the
// first number, while %f skips the space before the second.
int QZ_GridFit::GetCellFloatPair(int col, int row, float& a, float& b, int scale) const {
    const std::string text = QuickGetText(col, row);
    float x = a, y = b;
    const int n = std::sscanf(AfterEquals(text), "%f,%f", &x, &y);
    const float f = scale ? static_cast<float>(GetUnitFactor(text.c_str())) : 1.0f;
    if (n >= 1)
        a = x * f;
    if (n >= 2)
        b = y * f;
    return n < 0 ? 0 : n;
}

int QZ_GridFit::GetCellDoublePair(int col, int row, double& a, double& b, int scale) const {
    const std::string text = QuickGetText(col, row);
    // Unlike the int and float pairs, this clears the caller's values first. An unread value is
    // therefore 0, and both can be scaled without checking n.
    a = b = 0.0;
    const int n = std::sscanf(AfterEquals(text), "%lf,%lf", &a, &b);
    if (scale) {
        const double f = GetUnitFactor(text.c_str());
        a *= f;
        b *= f;
    }
    return n < 0 ? 0 : n;
}

// Scans straight into the caller's variables without any unit scaling; those beyond the returned
// count keep their old values.
int QZ_GridFit::GetCellInt3(int col, int row, int& a, int& b, int& c) const {
    const std::string text = QuickGetText(col, row);
    const int n = std::sscanf(AfterEquals(text), "%d,%d,%d", &a, &b, &c);
    return n < 0 ? 0 : n;
}

int QZ_GridFit::GetCellRangeF(int col, int row, float& min, float& max, float& step, float* unitFactor,
                              bool* geometric) const {
    const std::string text = QuickGetText(col, row);
    return ParseRangeF(text.c_str(), min, max, step, unitFactor, geometric);
}

int QZ_GridFit::GetCellRange(int col, int row, double& min, double& max, double& step, double* unitFactor,
                             bool* geometric) const {
    const std::string text = QuickGetText(col, row);
    return ParseRange(text.c_str(), min, max, step, unitFactor, geometric);
}

int QZ_GridFit::ParseFloats6(const std::string& text, float& a, float& b, float& c, float& d, float& e,
                             float& f) {
    a = b = c = d = e = f = 0.0f;
    const int n = std::sscanf(AfterEquals(text), "%f,%f,%f,%f,%f,%f", &a, &b, &c, &d, &e, &f);
    return n < 0 ? 0 : n;
}

void QZ_GridFit::GetCellDateTime(int col, int row, DateTimeFields& fields) const {
    ParseDateTime(QuickGetText(col, row), fields);
}

// Relies on the layout of SetRandomDistributionRows: the choice sits in column 1 of row, its
// parameters in columns 1 and 2 of the row below. A choice outside 1 to 4 gives an empty string.
std::string QZ_GridFit::GetRandomDistributionText(int row) const {
    const auto value = [this, row](int col) {
        return static_cast<double>(GetCellFloatAfter(col, row + 1, "=", 1));
    };
    switch (GetCellChoice(1, row)) {
    case 1:
        return Format("fun=\"uni\", min=%f, max=%f", value(1), value(2));
    case 2:
        return Format("fun=\"nor\", mean=%f, variance=%f", value(1), value(2));
    case 3:
        return Format("fun=\"exp\", ramda=%f", value(1));
    case 4:
        return Format("fun=\"fra\", hurst=%f", value(1));
    default:
        return {};
    }
}

std::string QZ_GridFit::GetCorrelationText(int row) const {
    const auto value = [this, row](int col) {
        return static_cast<double>(GetCellFloatAfter(col, row + 1, "=", 1));
    };
    switch (GetCellChoice(1, row)) {
    // SetCorrelationRows puts "-" in this type's parameter cell, which scans as no number, so an
    // unedited row gives SCL=0.000000.
    case 1:
        return Format("fun=\"uni\", SCL=%f", value(1));
    case 2:
        return Format("fun=\"nor\", SCL=%f", value(1));
    case 3:
        return Format("fun=\"exp\", SCL=%f", value(1));
    case 4:
        return Format("fun=\"fra\", SCL=%f, H=%f", value(1), value(2));
    default:
        return {};
    }
}
