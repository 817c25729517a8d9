#pragma once
// The plot-data file (".ps0"): the program's plain-text form of a data table. The table's reader and
// writer are QZ_MultiVarObj::ReadPlotData / WritePlotData / SavePlotData (tables/multi_var.h); this
// header holds what other writers of the format share with them.
//
// Layout, one record per line:
//   "PSDATA02"                     magic (older files: "PSDATA01", or "PSDATA01 " and a title)
//   title lines                    free text, any number ("! " lines are titles too)
//   "START_TIME: y/m/d h:m:s"      optional; with "iven" in it every row starts with its own date
//   "SAMPLES n [S=k]"              row count (sizes the table only) and an optional reading step
//   name,unit<TAB>name,unit ...    column heading (blank-separated without a tab), at most 130
//   1.0<TAB>1.0 ...                scale factors (version 2 and later)
//   "PLOT_TYPE: " / "PLOT_XY: "    plot style bits and tags per column (optional)
//   rows of numbers                blank- or tab-separated, one row per line
//   "MIN:" / "MAX:"                column ranges (optional, anywhere among the rows)
//   "VAR-H: title="..", unit=".."" and a line of column-axis values (grid tables)

#include <string>

namespace plot_data {

constexpr const char* kMagic = "PSDATA02";
// Most columns a heading, a row or an axis line carries.
constexpr int kMaxColumns = 130;
// Most title lines a read table keeps (the "File: " line included).
constexpr int kMaxTitles = 15;

// One value as the writer puts it: "%f" (six decimals) for 0 and magnitudes of 0.1 and more, else
// "%.6e", so that small values keep their digits; NaN and infinities as "nan", "inf". Written and read
// independently of the C locale.
std::string FormatValue(double value);

// Up to maxCount numbers separated by blanks, tabs or line ends, from the start of the text; stops at
// the first text that is not a number. Returns the count; stop (when given) receives the position
// where the scan ended. Independent of the C locale.
int ScanNumbers(const char* text, double* out, int maxCount, const char** stop = nullptr);

} // namespace plot_data
