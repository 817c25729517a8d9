#include "tables/plot_data_file.h"

#include "core/file_io.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace plot_data {

std::string FormatValue(double value) {
    char buffer[400];
    const double magnitude = std::fabs(value);
    const bool fixed = value == 0.0 || !std::isfinite(value) || magnitude >= 0.1;
    const auto result =
        fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6)
              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// One number at p (a leading '+' accepted, as the C scanners do); the end of it, or p when none.
const char* ParseNumber(const char* p, double& value) {
    const char* q = p;
    if (*q == '+' && q[1] != '-' && q[1] != '+')
        ++q;
    const char* end = q + std::strlen(q);
    const auto result = std::from_chars(q, end, value);
    if (result.ptr == q)
        return p;
    if (result.ec == std::errc::result_out_of_range)
        value = std::strtod(q, nullptr);
    return result.ptr;
}

} // namespace

int ScanNumbers(const char* text, double* out, int maxCount, const char** stop) {
    int n = 0;
    const char* p = text ? text : "";
    while (n < maxCount) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        double v = 0.0;
        const char* next = ParseNumber(p, v);
        if (next == p)
            break;
        out[n++] = v;
        p = next;
    }
    if (stop)
        *stop = p;
    return n;
}

} // namespace plot_data

namespace {

using plot_data::kMaxColumns;
using plot_data::kMaxTitles;
using plot_data::ScanNumbers;

constexpr int kLineCapacity = 8192;
constexpr int kAxisLineCapacity = 4096;
constexpr int kMaxHistoryNames = 50;
constexpr int kMaxHistoryNumbers = 20;
constexpr int kHistoryColumns = 100;
constexpr int kCsvColumns = 130;
constexpr int kMaxCsvNames = 129;
constexpr int kForeignRows = 5000;
constexpr int kPlotDataColumns = 132;
// Rows beyond this would overflow the row count.
constexpr std::int64_t kMaxRows = INT_MAX - 8;

// Reads a text file in pieces of at most capacity - 1 characters; each piece counts as a line and
// keeps its line end. Files written on Windows end their lines with "\r\n", which counts as the one
// character it always was there.
class LineSource {
public:
    explicit LineSource(std::FILE* f) : f_(f) {}
    bool Next(std::string& line, int capacity = kLineCapacity) {
        buffer_.resize(static_cast<std::size_t>(capacity));
        if (!std::fgets(buffer_.data(), capacity, f_))
            return false;
        line.assign(buffer_.data());
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            line.pop_back();
            line.back() = '\n';
        }
        return true;
    }
    // A whole line, however long, with its line end.
    bool NextWhole(std::string& line) {
        line.clear();
        std::string piece;
        while (Next(piece)) {
            line += piece;
            if (!line.empty() && line.back() == '\n')
                return true;
        }
        return !line.empty();
    }

private:
    std::FILE* f_;
    std::vector<char> buffer_;
};

bool Contains(const std::string& text, const char* key) {
    return text.find(key) != std::string::npos;
}

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
}

// Without trailing blanks, tabs, line ends and other control characters.
std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || IsControl(text.back())))
        text.pop_back();
    return text;
}

std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

char CharAt(const std::string& text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

struct HeadingEntry {
    std::string name;
    std::string unit;
};

// The column heading: entries separated by tabs when the line has one, else by blanks; runs of
// separators count as one. Stops after the maximum count or at an entry that begins with a control
// character (the line end after a trailing separator).
std::vector<HeadingEntry> SplitHeading(const std::string& line, int maxEntries) {
    std::vector<HeadingEntry> entries;
    const char separator = line.find('\t') != std::string::npos ? '\t' : ' ';
    std::size_t pos = 0;
    while (static_cast<int>(entries.size()) < maxEntries) {
        while (pos < line.size() && line[pos] == separator)
            ++pos;
        if (pos >= line.size() || IsControl(line[pos]))
            break;
        std::size_t end = line.find(separator, pos);
        if (end == std::string::npos)
            end = line.size();
        const std::string entry = line.substr(pos, end - pos);
        pos = end;
        HeadingEntry e;
        const std::size_t comma = entry.find(',');
        if (comma == std::string::npos) {
            e.name = TrimRight(entry);
        } else {
            e.name = TrimRight(entry.substr(0, comma));
            std::size_t u = comma + 1;
            while (u < entry.size() && (entry[u] == ' ' || entry[u] == '\t'))
                ++u;
            e.unit = TrimRight(entry.substr(u));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Names of a foreign heading: entries separated by any run of the separators; leading blanks, tabs
// and commas dropped; an entry beginning with a control character ends the list.
std::vector<std::string> SplitNames(const std::string& line, const char* separators, int maxNames,
                                    const char* skipIfContains) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (static_cast<int>(names.size()) < maxNames) {
        while (pos < line.size() && (std::strchr(separators, line[pos]) || line[pos] == ' ' ||
                                     line[pos] == '\t' || line[pos] == ','))
            ++pos;
        if (pos >= line.size() || IsControl(line[pos]))
            break;
        std::size_t end = line.find_first_of(separators, pos);
        if (end == std::string::npos)
            end = line.size();
        std::string entry = TrimRight(line.substr(pos, end - pos));
        pos = end;
        if (skipIfContains && Contains(entry, skipIfContains))
            continue;
        names.push_back(std::move(entry));
    }
    return names;
}

// Text after the key: a quoted text runs to the closing quotation mark (so that a blank or empty
// name survives); otherwise as ScanStringAfterKey.
std::string QuotedOrWordAfterKey(const std::string& line, const char* key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return std::string();
    std::size_t p = at + std::strlen(key);
    while (p < line.size() && line[p] == ' ')
        ++p;
    if (p < line.size() && line[p] == '"') {
        const std::size_t close = line.find('"', p + 1);
        if (close != std::string::npos)
            return line.substr(p + 1, close - p - 1);
    }
    return ScanStringAfterKey(line.c_str(), key, "");
}

std::int64_t FileLength(std::FILE* f) {
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return length;
}

// The number after "SAMPLES " at the start of the line; 0 when the line does not begin so.
std::int64_t DeclaredSamples(const std::string& line) {
    if (line.compare(0, 8, "SAMPLES ") != 0)
        return 0;
    std::size_t p = 8;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
    if (p < line.size() && line[p] == '+')
        ++p;
    std::int64_t n = 0;
    const auto result = std::from_chars(line.data() + p, line.data() + line.size(), n);
    if (result.ec != std::errc() || n < 0)
        return 0;
    return n;
}

// What a reader collected, applied to the table only when the file turned out readable.
struct ReadResult {
    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<double> values; // row-major, names.size() per row
    std::int64_t rows = 0;

    int Columns() const { return static_cast<int>(names.size()); }
    void AddRow(const double* row) {
        values.insert(values.end(), row, row + names.size());
        ++rows;
    }
};

// Copies the collected values into columns 0 .. columns - 1 of a table that has at least that shape.
void StoreValues(QZ_MultiVarObj& table, const ReadResult& r) {
    double** data = table.GetData();
    QZ_Var1D* vars = table.GetVars();
    const int columns = r.Columns();
    for (int c = 0; c < columns; ++c) {
        double* v = data[c];
        for (std::int64_t j = 0; j < r.rows; ++j)
            v[j] = r.values[static_cast<std::size_t>(j * columns + c)];
        vars[c].name = r.names[c];
        vars[c].unit = r.units[c];
        vars[c].kind = kVarReal;
        vars[c].count = static_cast<int>(r.rows);
    }
    table.columnsInUse = columns;
    table.rowsInUse = static_cast<int>(r.rows);
}

// A stale start-time line must not give the new table a time origin.
void ClearStartTimeSlot(QZ_MultiVarObj& table) {
    const int slot = table.titleCount;
    if (slot >= 0 && slot < QZ_MultiVarObj::kTitleLines && Contains(table.titles[slot], "START_TIME"))
        table.titles[slot].clear();
}

void ClearLinked(QZ_MultiVarObj& table) {
    if (QZ_MultiVarObj* linked = table.FindLinkedTable()) {
        linked->columnsInUse = 0;
        linked->rowsInUse = 0;
    }
}

// What the history and CSV readers do once their rows are in: ranges, tags (first column X, the
// others Y), plot style by row count, the "Load from" title. Returns the row count.
int FinishForeignRead(QZ_MultiVarObj& table, const ReadResult& r, const std::string& path) {
    StoreValues(table, r);
    QZ_Var1D* vars = table.GetVars();
    for (int c = 0; c < r.Columns(); ++c) {
        vars[c].FindRange();
        vars[c].tag = c == 0 ? 1 : 2;
        vars[c].plotFlags = r.rows <= 100 ? 1 : 2;
    }
    table.titles[0] = "Load from " + path;
    table.titleCount = 1;
    ClearStartTimeSlot(table);
    ClearLinked(table);
    return static_cast<int>(r.rows);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// What the lines before the column heading say.
struct PlotDataHead {
    int version = 0;
    std::vector<std::string> titles;
    std::string startLine; // the "START_TIME: " line, kept as the title after the others
    double startDay = 0.0;
    bool datedRows = false;    // rows begin with a date and time instead of column 0
    std::int64_t declared = 0; // rows the "SAMPLES" line promises (after thinning)
    int step = 1;              // every step-th row is read
};

// What the directive lines among the rows set: plot tags and styles, stated ranges, a column axis.
struct PlotDataStyle {
    std::vector<int> tags, styles;
    std::vector<double> minima, maxima;
    bool haveMin = false;
    bool haveMax = false;
    int rangeLines = 0;
    std::vector<double> axis;
    std::string axisName, axisUnit;
    bool haveAxis = false;

    explicit PlotDataStyle(int columns)
        : tags(static_cast<std::size_t>(columns), 2), styles(static_cast<std::size_t>(columns), 1),
          minima(static_cast<std::size_t>(columns), 0.0), maxima(static_cast<std::size_t>(columns), 0.0) {
        tags[0] = 1;
    }
};

// The first line: "PSDATA" and the two-digit version after it.
bool IdentifyPlotData(LineSource& in, std::string& line, int& version) {
    if (!in.Next(line) || !Contains(line, "PSDATA"))
        return false;
    version = 10 * (CharAt(line, 6) - '0') + (CharAt(line, 7) - '0');
    return true;
}

// The title lines up to the start time or the sample count; line is the first line on entry and the
// line after the titles on return. False when the file ends before its column heading.
bool ReadTitleLines(LineSource& in, std::string& line, const std::string& path, PlotDataHead& head) {
    head.titles.push_back("File: " + path);
    if (line.size() > 10)
        head.titles.push_back(TrimRight(line.substr(9)));
    bool haveLine = in.Next(line);
    while (haveLine) {
        if (Contains(line, "SAMPLES"))
            break;
        const std::size_t at = line.find("START_TIME: ");
        if (at != std::string::npos) {
            head.startLine = WithoutLineEnd(line);
            DateTimeFields fields;
            ParseDateTime(line.substr(at + 11), fields);
            head.startDay = JulianDay(fields, 0.0f);
            head.datedRows = Contains(line, "iven");
            haveLine = in.Next(line);
            break;
        }
        if (line.size() > 1 && static_cast<int>(head.titles.size()) < kMaxTitles)
            head.titles.push_back(TrimRight(line));
        haveLine = in.Next(line);
    }
    return haveLine;
}

// The optional "SAMPLES n S=step" line; on return line is the column heading. False when the file
// ends after it.
bool ReadSampleLine(LineSource& in, std::string& line, PlotDataHead& head) {
    if (Contains(line, "SAMPLES")) {
        head.declared = DeclaredSamples(line);
        head.step = std::max(1, ScanIntAfterKey(line.c_str(), "S=", 1));
        if (!in.Next(line))
            return false;
    }
    head.declared /= head.step;
    return true;
}

// Names and units of the heading into r; false when it names no column.
bool ReadHeading(const std::string& line, ReadResult& r) {
    for (const HeadingEntry& e : SplitHeading(line, kMaxColumns)) {
        r.names.push_back(e.name);
        r.units.push_back(e.unit);
    }
    return !r.names.empty();
}

// From version 2 one line of factors follows the heading; a column without one keeps 1.0 (the line
// after it is a data row, not more factors).
std::vector<double> ReadScales(LineSource& in, int version, int columns) {
    std::vector<double> scale(static_cast<std::size_t>(columns), 1.0);
    if (version >= 2) {
        std::string line;
        if (in.Next(line))
            ScanNumbers(line.c_str(), scale.data(), columns);
        for (double& s : scale)
            s = static_cast<float>(s);
    }
    return scale;
}

enum class LineKind { kDirective, kRow, kEnd };

// A "MIN:", "MAX:", "PLOT_TYPE:", "PLOT_XY:" or "VAR-H:" line into style (the "VAR-H:" line takes the
// line of axis values after it); kEnd where such a line ends the table, kRow for any other line.
LineKind ReadDirective(LineSource& in, const std::string& line, const std::vector<double>& scale,
                       PlotDataStyle& style) {
    const int columns = static_cast<int>(scale.size());
    double numbers[kMaxColumns];
    const char* colon = std::strchr(line.c_str(), ':');
    const char* afterColon = colon ? colon + 1 : line.c_str();
    const bool isMin = Contains(line, "MIN:");
    if (isMin || Contains(line, "MAX:")) {
        if (ScanNumbers(afterColon, numbers, columns) < columns)
            return LineKind::kEnd;
        std::vector<double>& target = isMin ? style.minima : style.maxima;
        for (int c = 0; c < columns; ++c)
            target[c] = numbers[c] * scale[c];
        (isMin ? style.haveMin : style.haveMax) = true;
        ++style.rangeLines;
        return LineKind::kDirective;
    }
    const bool isType = Contains(line, "PLOT_TYPE:");
    if (isType || Contains(line, "PLOT_XY:")) {
        auto asInt = [](double v) {
            return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
        };
        // Columns without a number keep what they had.
        const int m = ScanNumbers(afterColon, numbers, columns);
        for (int c = 0; c < m; ++c)
            (isType ? style.styles : style.tags)[c] = asInt(numbers[c]);
        return LineKind::kDirective;
    }
    if (Contains(line, "VAR-H:")) {
        style.axisName = QuotedOrWordAfterKey(line, "tle=");
        style.axisUnit = QuotedOrWordAfterKey(line, "nit=");
        std::string values;
        if (!in.Next(values, kAxisLineCapacity))
            return LineKind::kEnd;
        const int m = ScanNumbers(values.c_str(), numbers, kMaxColumns);
        // An axis line without numbers leaves the column axis as it was.
        if (m > 0) {
            style.axis.assign(numbers, numbers + m);
            style.haveAxis = true;
        }
        return LineKind::kDirective;
    }
    return LineKind::kRow;
}

// One data row, scaled, into row; false when the line is not a full row (the table ends there).
bool ParseRow(const std::string& line, const PlotDataHead& head, const std::vector<double>& scale,
              std::vector<double>& row) {
    const int columns = static_cast<int>(scale.size());
    const char* s = line.c_str();
    double numbers[kMaxColumns];
    if (!head.datedRows) {
        if (ScanNumbers(s, numbers, kMaxColumns) < columns)
            return false;
        for (int c = 0; c < columns; ++c)
            row[c] = numbers[c] * scale[c];
        return true;
    }
    // Year 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, seconds from 18.
    if (line.size() < 18)
        return false;
    double seconds = 0.0;
    plot_data::ScanNumbers(s + 17, &seconds, 1);
    const double day =
        JulianDay(ReadFixedInt(s, 0, 3, 0), ReadFixedInt(s, 5, 6, 0), ReadFixedInt(s, 8, 9, 0),
                  ReadFixedInt(s, 11, 12, 0), ReadFixedInt(s, 14, 15, 0), static_cast<float>(seconds), 0.0f);
    const char* rest = line.size() > 19 ? std::strchr(s + 19, '\t') : nullptr;
    if (!rest && line.size() > 19)
        rest = std::strchr(s + 19, ' ');
    const int m = rest ? ScanNumbers(rest, numbers, kMaxColumns) : 0;
    if (m < columns - 1)
        return false;
    row[0] = day - head.startDay;
    for (int c = 1; c < columns; ++c)
        row[c] = numbers[c - 1] * scale[c];
    return true;
}

// The rows and the directive lines among them, until a line that is neither, the row limit or the
// file's end; rows between every step-th are passed over.
void ReadRows(LineSource& in, const PlotDataHead& head, const std::vector<double>& scale, ReadResult& r,
              PlotDataStyle& style) {
    std::vector<double> row(scale.size(), 0.0);
    std::string line;
    while (in.Next(line)) {
        const LineKind kind = ReadDirective(in, line, scale, style);
        if (kind == LineKind::kEnd)
            break;
        if (kind == LineKind::kDirective)
            continue;
        if (!ParseRow(line, head, scale, row))
            break;
        r.AddRow(row.data());
        if (r.rows >= kMaxRows)
            break;
        bool more = true;
        for (int skip = 1; skip < head.step && more; ++skip)
            more = in.Next(line);
        if (!more)
            break;
    }
}

// The declared count sizes the table, but no more than the file could hold; rows beyond it grow the
// table.
int TableRows(std::int64_t declared, std::int64_t rowsRead, std::int64_t fileLength) {
    if (fileLength >= 0)
        declared = std::min<std::int64_t>(declared, fileLength / 2 + 1);
    return static_cast<int>(std::min<std::int64_t>(std::max(declared, rowsRead), kMaxRows) + 8);
}

// The titles and the start-time line; true when a title marks the table as an error map.
bool StoreTitles(QZ_MultiVarObj& table, const PlotDataHead& head) {
    bool errorMap = false;
    for (int i = 0; i < static_cast<int>(head.titles.size()); ++i) {
        table.titles[i] = head.titles[i];
        if (Contains(head.titles[i], "rror"))
            errorMap = true;
    }
    table.titleCount = static_cast<int>(head.titles.size());
    if (!head.startLine.empty())
        table.titles[table.titleCount] = head.startLine;
    else
        ClearStartTimeSlot(table);
    return errorMap;
}

void ApplyStyle(QZ_MultiVarObj& table, const PlotDataStyle& style) {
    QZ_Var1D* vars = table.GetVars();
    for (std::size_t c = 0; c < style.tags.size(); ++c) {
        vars[c].tag = style.tags[c];
        vars[c].plotFlags = static_cast<std::int16_t>(style.styles[c]);
        if (style.haveMin)
            vars[c].min = style.minima[c];
        if (style.haveMax)
            vars[c].max = style.maxima[c];
    }
    if (style.haveAxis)
        table.SetColumnAxis(style.axis.data(), static_cast<int>(style.axis.size()), style.axisName,
                            style.axisUnit);
}

// Ranges where the file did not state both; an error map's columns 1 onward share the widest computed
// range for their colours.
void SetRanges(QZ_MultiVarObj& table, int columns, int rangeLines, bool errorMap) {
    QZ_Var1D* vars = table.GetVars();
    double commonLow = 1e300;
    double commonHigh = -1e300;
    for (int c = 0; c < columns; ++c) {
        QZ_Var1D& v = vars[c];
        if (Contains(v.name, "Az") && Contains(v.unit, "eg")) {
            v.SetRange(0.0, 360.0);
        } else if (rangeLines < 2) {
            v.FindRange();
            v.SetRange(NiceFloor(v.min), NiceCeil(v.max));
        } else {
            continue;
        }
        if (c > 0) {
            commonLow = std::min(commonLow, v.min);
            commonHigh = std::max(commonHigh, v.max);
        }
    }
    if (!errorMap)
        return;
    QZ_Pal1C& palette = table.palette;
    palette.SetScale(palette.Minimum(), palette.Maximum(), palette.FirstHue(), palette.SecondHue(), 15);
    table.cellSubdivision = std::max(1, 250 / std::max(columns, 1));
    if (commonLow <= commonHigh)
        for (int c = 1; c < columns; ++c)
            vars[c].SetRange(commonLow, commonHigh);
}

} // namespace

int QZ_MultiVarObj::ReadPlotData(const std::string& path) {
    if (EndsWithNoCase(path, ".HIS"))
        return ReadHistoryFile(path);
    if (EndsWithNoCase(path, ".CSV"))
        return ReadCsvFile(path);

    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    FileHandle closer(f);
    const std::int64_t fileLength = FileLength(f);
    LineSource in(f);
    std::string line;
    PlotDataHead head;
    if (!IdentifyPlotData(in, line, head.version))
        return 0;
    try {
        if (!ReadTitleLines(in, line, path, head) || !ReadSampleLine(in, line, head))
            return 0;
        ReadResult r;
        if (!ReadHeading(line, r))
            return 0;
        const std::vector<double> scale = ReadScales(in, head.version, r.Columns());
        PlotDataStyle style(r.Columns());
        ReadRows(in, head, scale, r, style);
        if (!Resize(kPlotDataColumns, TableRows(head.declared, r.rows, fileLength)))
            return 0;
        StoreValues(*this, r);
        const bool errorMap = StoreTitles(*this, head);
        ApplyStyle(*this, style);
        SetRanges(*this, r.Columns(), style.rangeLines, errorMap);
        ClearLinked(*this);
        return static_cast<int>(r.rows);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

namespace {

// The rows of a history or CSV file: lines of numbers until one has fewer than the columns.
void ReadForeignRows(LineSource& in, ReadResult& r, int maxNumbers) {
    const int columns = r.Columns();
    double numbers[kMaxColumns];
    std::string line;
    while (r.rows < kMaxRows && in.NextWhole(line)) {
        if (ScanNumbers(line.c_str(), numbers, maxNumbers) < columns)
            break;
        r.AddRow(numbers);
    }
}

// How a foreign table file lays out its names and rows.
struct ForeignLayout {
    const char* separators; // between the names of the first line
    int maxNames;
    const char* skippedName; // a name holding it is passed over (null: none)
    bool lineAfterNames;     // one line between the names and the rows is passed over
    int maxNumbers;          // numbers read from a row
    int columns;             // the table's columns
};

// History files (".HIS"): blank-separated names (an entry holding "FISH" is skipped), one line
// passed over, then rows of up to 20 numbers.
constexpr ForeignLayout kHistoryLayout{" \t", kMaxHistoryNames,   "FISH",
                                       true,  kMaxHistoryNumbers, kHistoryColumns};
// CSV files: comma-separated names, then rows of up to 130 numbers separated by blanks or tabs.
constexpr ForeignLayout kCsvLayout{",", kMaxCsvNames, nullptr, false, kMaxColumns, kCsvColumns};

int ReadForeignFile(QZ_MultiVarObj& table, const std::string& path, const ForeignLayout& layout) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    FileHandle closer(f);
    LineSource in(f);
    try {
        std::string line;
        if (!in.NextWhole(line))
            return 0;
        ReadResult r;
        r.names = SplitNames(line, layout.separators, layout.maxNames, layout.skippedName);
        if (r.names.empty())
            return 0;
        r.units.assign(r.names.size(), std::string());
        if (layout.lineAfterNames)
            in.NextWhole(line);
        ReadForeignRows(in, r, layout.maxNumbers);
        if (!table.Resize(layout.columns, static_cast<int>(std::max<std::int64_t>(kForeignRows, r.rows))))
            return 0;
        return FinishForeignRead(table, r, path);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

} // namespace

int QZ_MultiVarObj::ReadHistoryFile(const std::string& path) {
    return ReadForeignFile(*this, path, kHistoryLayout);
}

int QZ_MultiVarObj::ReadCsvFile(const std::string& path) {
    return ReadForeignFile(*this, path, kCsvLayout);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// A title ending in "(iX=a,iY=b)" names the X and Y columns by index: renumbered to their positions
// among the written columns (-1 for a column that is not written).
void RenumberAxisTitle(std::string& title, const std::vector<int>& written) {
    const std::size_t open = title.rfind("(iX=");
    if (open == std::string::npos)
        return;
    const std::size_t close = title.find(')', open);
    if (close == std::string::npos)
        return;
    const std::string suffix = title.substr(open, close - open + 1);
    int a = -1;
    int b = -1;
    char tail = 0;
    if (std::sscanf(suffix.c_str(), "(iX=%d,iY=%d%c", &a, &b, &tail) != 3 || tail != ')' || a < 0 || b < 0)
        return;
    auto position = [&](int column) {
        const auto it = std::find(written.begin(), written.end(), column);
        return it == written.end() ? -1 : static_cast<int>(it - written.begin());
    };
    char replacement[64];
    std::snprintf(replacement, sizeof replacement, "(iX=%d,iY=%d)", position(a), position(b));
    title.replace(open, suffix.size(), replacement);
}

bool Put(std::FILE* f, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

} // namespace

int QZ_MultiVarObj::WritePlotData(std::FILE* file, int selectedOnly) {
    if (!file)
        return 0;
    const int used = UsedColumns();
    std::vector<int> written;
    for (int c = 0; c < used; ++c)
        if (selectedOnly != 1 || columns_[c].tag != 0)
            written.push_back(c);

    bool ok = Put(file, std::string(plot_data::kMagic) + "\n");
    const int count = std::clamp(titleCount, 0, kTitleLines);
    for (int i = 0; i < count; ++i) {
        if (titles[i].empty())
            continue;
        if (static_cast<int>(written.size()) < used)
            RenumberAxisTitle(titles[i], written);
        ok = Put(file, titles[i] + "\n") && ok;
    }
    if (count < kTitleLines && Contains(titles[count], "START_TIME"))
        ok = Put(file, titles[count] + "\n") && ok;

    const int rows = allocatedColumns_ > 0 ? std::clamp(columns_[0].count, 0, allocatedRows_) : 0;
    ok = Put(file, "SAMPLES " + std::to_string(rows) + "\n") && ok;

    std::string text;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const QZ_Var1D& v = columns_[written[k]];
        text += v.name + "," + v.unit;
        text += k + 1 < written.size() ? "\t" : "\n";
    }
    if (written.empty())
        text = "\n";
    ok = Put(file, text) && ok;

    // The old writer put no tab after the value of the table's last column; readers rely on nothing
    // else, so the lines stay as they always were.
    auto perColumn = [&](const char* lead, auto value) {
        std::string out = lead;
        for (int c : written) {
            out += value(columns_[c]);
            if (c != used - 1)
                out += "\t";
        }
        return out + "\n";
    };
    ok = Put(file, perColumn("", [](const QZ_Var1D&) { return std::string("1.0"); })) && ok;
    ok = Put(file, perColumn("PLOT_TYPE: ", [](const QZ_Var1D& v) { return std::to_string(v.plotFlags); })) &&
         ok;
    ok = Put(file, perColumn("PLOT_XY: ", [](const QZ_Var1D& v) { return std::to_string(v.tag); })) && ok;

    for (int j = 0; j < rows && ok; ++j) {
        text.clear();
        for (int c : written) {
            text += plot_data::FormatValue(columns_[c].GetMagnitude(j));
            text += ' ';
        }
        text += '\n';
        ok = Put(file, text);
    }

    if (columnAxis_ && columnAxis_->count == used - 1) {
        ok = Put(file, "VAR-H: title=\"" + columnAxis_->name + "\", unit=\"" + columnAxis_->unit + "\"\n") &&
             ok;
        text.clear();
        for (int i = 0; i < columnAxis_->count; ++i) {
            text += plot_data::FormatValue(columnAxis_->GetMagnitude(i));
            text += ' ';
        }
        text += '\n';
        ok = Put(file, text) && ok;
    }
    return ok && !std::ferror(file) ? 1 : 0;
}

int QZ_MultiVarObj::SavePlotData(const std::string& path, int selectedOnly) {
    return SaveThroughTemporary(path, [&](std::FILE* f) { return WritePlotData(f, selectedOnly); });
}
