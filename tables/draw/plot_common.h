#pragma once
// Small pieces shared by the table plots: key tests on titles and names, labels, curve and fit colours,
// and page coordinates held inside the int range.

#include "core/signal.h"
#include "core/text_scan.h"
#include "core/vector3d.h"
#include "platform/dc.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace table_plot {

inline bool Contains(const std::string& text, const char* key) {
    return text.find(key) != std::string::npos;
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

inline void RemoveAll(std::string& text, const std::string& what) {
    ReplaceAll(text, what, "");
}

// A page coordinate from a double; values far outside the page are held within the int range, NaN is 0.
inline int ToPage(double v) {
    if (!(v == v))
        return 0;
    return RoundToInt(std::clamp(v, -1.0e9, 1.0e9));
}

// Whether a column in use has a value range below 1e-20: such a table is not drawn.
inline bool AnyFlatColumn(const QZ_Var1D* v, int columns) {
    for (int i = 0; i < columns; ++i)
        if (std::fabs(v[i].max - v[i].min) < 1e-20)
            return true;
    return false;
}

// Fit colours by rank: red, green, blue, then black.
inline platform::ColorRef FitColor(int k) {
    switch (k) {
    case 1:
        return 0x0000FF;
    case 2:
        return 0x00FF00;
    case 3:
        return 0xFF0000;
    default:
        return 0x000000;
    }
}

// Name, ", " and the unit when there is one, without trailing blanks and commas.
inline std::string TrimmedLabel(const QZ_Var1D& v) {
    std::string label = v.name;
    if (!v.unit.empty())
        label += ", " + v.unit;
    while (!label.empty() && (label.back() == ' ' || label.back() == ','))
        label.pop_back();
    return label;
}

// Column colour: its own (the low 32 bits) when not negative, else the cycle by curve number.
inline platform::ColorRef CurveColor(const QZ_Var1D& v, int curve, double step) {
    if (v.option4 >= 0)
        return static_cast<platform::ColorRef>(static_cast<std::uint32_t>(v.option4));
    int i = (RoundToInt(curve * step) - 1) % 11;
    if (i < 0)
        i += 11;
    return CurveColorCycle[i];
}

// The column a fit title belongs to: a "Fitting" line whose "iX=" names the X column and whose "iY="
// names a column of the table; -1 for every other line.
inline int FitColumn(const std::string& line, int xColumn, int columns) {
    if (!Contains(line, "Fitting"))
        return -1;
    if (ScanIntAfterKey(line.c_str(), "iX=", -1) != xColumn)
        return -1;
    const int m = ScanIntAfterKey(line.c_str(), "iY=", -1);
    return m >= 0 && m < columns ? m : -1;
}

// The colour column: the first column in use with tag bit 2, its display range (-1e30 .. 1e30 without
// one) and its display values, or its raw values when `raw` (the range then held as floats).
struct ColourColumn {
    int index = -1;
    double lo = -1e30;
    double hi = 1e30;
    const double* values = nullptr;
    int count = 0;

    ColourColumn(QZ_Var1D* v, int columns, bool raw) {
        for (int i = 0; i < columns && index < 0; ++i)
            if (v[i].tag & 4)
                index = i;
        if (index < 0)
            return;
        QZ_Var1D& z = v[index];
        z.UpdateScaledValues(false, false);
        lo = raw ? static_cast<float>(z.displayMin) : z.displayMin;
        hi = raw ? static_cast<float>(z.displayMax) : z.displayMax;
        values = raw ? z.data : z.display;
        count = z.count;
    }
    // Whether row r lies outside the colour range (never, without a colour column).
    bool Outside(int r) const { return values != nullptr && (r >= count || values[r] < lo || values[r] > hi); }

    // Colour level k of 10: the first row r from 1 on whose value reaches k (hi - lo) / 10 and the
    // fraction f of the way back to row r - 1 where the level lies. False when no row reaches it.
    bool LevelRow(int k, int& r, double& f) const {
        const double z = k * (hi - lo) / 10;
        r = 1;
        while (r < count && values[r] < z)
            ++r;
        if (r >= count)
            return false;
        const double dz = values[r] - values[r - 1];
        f = dz != 0.0 ? (values[r] - z) / dz : 0.0;
        return true;
    }
};

} // namespace table_plot
