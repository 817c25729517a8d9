/*
 * Turns the header fields of a record and of a trace into rows of text and back, for a grid. One
 * table supplies label, mask and editable flag through range-checked lookups, while the getters
 * and setters pick the field itself by the same row number. Rows held as arrays of text, 16-bit
 * values or doubles are found by small templates that reading and writing share. Text without a
 * leading number leaves a numeric field as it was; an unknown row reads as empty and ignores
 * writes.
 */
#include "wave/header_fields.h"

#include "core/text.h"
#include "core/time_calendar.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

// A row's position is its identity: FileRow and TraceRow index here directly, and the switches
// below repeat the numbers as literals, so inserting or moving a row pairs labels with the wrong
// fields unless the switches change too. The list must stay complete, since a missing entry would
// be zero-filled and hand a null name to a std::string.
const HeaderFieldInfo kHeaderFieldTable[kHeaderFieldRows] = {
    // File header.
    {"ID Code", "", 1, 0},
    {"*ACQ DATE", "####/##/##", 1, 0},
    {"*ACQ TIME", "##:##:##", 1, 0},
    {"*TRC SORT", "", 1, 0},
    {"*UNITS", "", 1, 0},
    {"X/T title(unit)", "", 1, 0},
    {"Value title(unit)", "", 1, 0},
    {"*NOTE", "", 1, 0},
    {"Comments", "", 1, 0},
    {"Receiver notes", "", 1, 0},
    {"Num sources", "999", 1, 0},
    {"Num receivers", "999", 1, 0},
    {"Az", "9999", 1, 0},
    {"Ad", "999", 1, 0},
    {"Time(sec)", "######", 1, 0},
    {"Time(usec)", "######", 1, 0},
    // Trace header.
    {"*NOTE", "", 1, 0},
    {"*LINE-ID", "", 1, 0},
    {"*CHANNEL_NUMBER", "9999", 1, 0},
    {"*DESCALE", "", 1, 0},
    {"MIN", "", 0, 0},
    {"MAX", "", 0, 0},
    {"AVG", "", 0, 0},
    {"*S.INTERVAL", "", 1, 0},
    {"*DELAY", "", 1, 0},
    {"*SAMPLES", "999999", 0, 0},
    {"*SKEW", "", 0, 0},
    {"*STACK", "9999", 0, 0},
    {"*FORMAT", "9", 0, 0},
    {"*RCV-X", "", 1, 0},
    {"*RCV-Y", "", 1, 0},
    {"*RCV-Z", "", 1, 0},
    {"*SOU-X", "", 1, 0},
    {"*SOU-Y", "", 1, 0},
    {"*SOU-Z", "", 1, 0},
    {"SOU-MAG", "", 1, 0},
    {"PICKUP-P", "", 1, 0},
    {"S/N_P", "99", 1, 0},
    {"AMPPICKUP", "", 1, 0},
    {"PICKUP-S", "", 1, 0},
    {"S/N_S", "99", 1, 0},
    {"DRAWSIZE", "", 1, 0},
    {"UNIT", "", 1, 0},
    {"TIME_BEGIN", "", 1, 0},
};

namespace {

const HeaderFieldInfo* FileRow(int row) {
    return (row >= 0 && row < kFileFieldRows) ? &kHeaderFieldTable[row] : nullptr;
}

// Trace rows follow the file rows, so trace row 4 is table entry 16 + 4 = 20, MIN. The local
// number is what gets checked; otherwise row -1 would reach the last file row.
const HeaderFieldInfo* TraceRow(int row) {
    return (row >= 0 && row < kTraceFieldRows) ? &kHeaderFieldTable[kFileFieldRows + row] : nullptr;
}

// The leading integer of a text, as a C integer conversion reads it (blanks skipped); false when the
// text holds none. Values beyond the range are held at its ends.
bool LeadingInteger(const std::string& text, long long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long v = std::strtoll(begin, &end, 10);
    // Nothing was converted, which tells "abc" from a real "0". Trailing text is accepted: "12 ms"
    // gives 12.
    if (end == begin)
        return false;
    value = v;
    return true;
}

bool LeadingDouble(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    value = v;
    return true;
}

// "%d" into a field of its own width: only that field is written (modulo its width, like a C cast).
template <class T> void SetIntField(T& field, const std::string& text) {
    long long v;
    if (!LeadingInteger(text, v))
        return;
    // Clamping comes first, then the narrowing keeps the low bits: "70000" into a signed 16-bit
    // field stores 70000 - 65536 = 4464, not 32767.
    v = std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    field = static_cast<T>(static_cast<int>(v));
}

void SetDoubleField(double& field, const std::string& text) {
    double v;
    if (LeadingDouble(text, v))
        field = v;
}

// Six decimals of the value rounded to single precision first.
std::string Single(double v) {
    // Digits beyond single precision are lost: 16777217 is shown as 16777216.000000. Writing the
    // shown text back through SetDoubleField therefore stores the rounded value.
    return Format("%f", static_cast<double>(static_cast<float>(v)));
}

} // namespace

void GetFileFieldName(int row, std::string& out) {
    const HeaderFieldInfo* r = FileRow(row);
    out = r ? r->name : "";
}

void GetFileFieldMask(int row, std::string& out) {
    const HeaderFieldInfo* r = FileRow(row);
    out = r ? r->mask : "";
}

std::uint16_t GetFileFieldFlags(int row) {
    const HeaderFieldInfo* r = FileRow(row);
    return r ? r->editable : 0;
}

void GetTraceFieldName(int row, std::string& out) {
    const HeaderFieldInfo* r = TraceRow(row);
    out = r ? r->name : "";
}

void GetTraceFieldMask(int row, std::string& out) {
    const HeaderFieldInfo* r = TraceRow(row);
    out = r ? r->mask : "";
}

std::uint16_t GetTraceFieldFlags(int row) {
    const HeaderFieldInfo* r = TraceRow(row);
    return r ? r->editable : 0;
}

// ---- File rows ----

namespace {

// The text field of file rows 0 .. 9 with its width, or null (H is FileHeader, const or not).
template <class H> auto FileTextField(H& h, int row, std::size_t& width) -> decltype(&h.NOTE[0]) {
    // sizeof is taken on the array member, before the returned pointer loses its length. For other
    // rows width keeps the caller's value and null sends the caller on to the numeric fields. The
    // deduced return type is const char* for a const header and char* otherwise, so one switch
    // serves getter and setter.
    switch (row) {
    case 0:
        width = sizeof h.idCode;
        return h.idCode;
    case 1:
        width = sizeof h.ACQUISITION_DATE;
        return h.ACQUISITION_DATE;
    case 2:
        width = sizeof h.ACQUISITION_TIME;
        return h.ACQUISITION_TIME;
    case 3:
        width = sizeof h.TRACE_SORT;
        return h.TRACE_SORT;
    case 4:
        width = sizeof h.UNITS;
        return h.UNITS;
    case 5:
        width = sizeof h.TIMEUNITS;
        return h.TIMEUNITS;
    case 6:
        width = sizeof h.WAVEUNITS;
        return h.WAVEUNITS;
    case 7:
        width = sizeof h.NOTE;
        return h.NOTE;
    case 8:
        width = sizeof h.COMMENTS;
        return h.COMMENTS;
    case 9:
        width = sizeof h.RCV_NOTE;
        return h.RCV_NOTE;
    default:
        return nullptr;
    }
}

template <class H> auto FileShortField(H& h, int row) -> decltype(&h.NUMBER_SOURCES) {
    switch (row) {
    case 10:
        return &h.NUMBER_SOURCES;
    case 11:
        return &h.NUMBER_RECEIVERS;
    case 12:
        return &h.ROTATION[0];
    case 13:
        return &h.ROTATION[1];
    default:
        return nullptr;
    }
}

} // namespace

// Lookups are tried in turn: text, 16-bit fields, then the time pair. Its second half is padded to
// fill the six digit places of its mask, so 5 reads as "000005".
void QZ_WaveData::GetFileFieldText(int row, std::string& out) const {
    std::size_t width = 0;
    if (const char* text = FileTextField(header, row, width))
        out = HeaderText(text, width);
    else if (const std::int16_t* v = FileShortField(header, row))
        out = Format("%d", *v);
    else if (row == 14)
        out = Format("%lu", static_cast<unsigned long>(header.TIME_SEC_USEC[0]));
    else if (row == 15)
        out = Format("%06lu", static_cast<unsigned long>(header.TIME_SEC_USEC[1]));
    else
        out.clear();
}

// Takes the same route as GetFileFieldText. The table's mask and editable flag are not consulted
// here, so the caller has to respect them.
void QZ_WaveData::SetFileFieldText(int row, const std::string& in) {
    std::size_t width = 0;
    if (char* text = FileTextField(header, row, width)) {
        SetHeaderText(text, width, in);
    } else if (std::int16_t* v = FileShortField(header, row)) {
        SetIntField(*v, in);
    } else if (row == 14 || row == 15) {
        long long v;
        // Rows 14 and 15 become elements 0 and 1. The conversion to 32 unsigned bits wraps, so
        // "-1" is stored as 4294967295.
        if (LeadingInteger(in, v))
            header.TIME_SEC_USEC[row - 14] = static_cast<std::uint32_t>(v);
    }
}

void QZ_WaveData::GetTimeTitle(std::string* out, bool unitOnly) const {
    if (!out)
        return;
    const std::string t = HeaderText(header.TIMEUNITS);
    if (!unitOnly) {
        *out = t;
        return;
    }
    // A bracket wins over a comma wherever they stand, and the separator stays in the result:
    // "Time, local (sec)" gives "(sec)" and "Time, ms" gives ", ms". A title with neither gives
    // empty text.
    std::size_t p = t.find('(');
    if (p == std::string::npos)
        p = t.find(',');
    if (p == std::string::npos) {
        out->clear();
        return;
    }
    std::string unit = t.substr(p);
    const std::size_t first = unit.find_first_not_of(" \t");
    const std::size_t last = unit.find_last_not_of(" \t");
    *out = first == std::string::npos ? std::string() : unit.substr(first, last - first + 1);
}

// ---- Trace rows ----

namespace {

// Finds the trace rows held as double and gives null for every other row. Subtracting the first
// row of a group gives the coordinate: row 17 is SOURCE_LOCATION[1], labelled *SOU-Y.
template <class H> auto TraceDoubleField(H& h, int row) -> decltype(&h.DELAY) {
    switch (row) {
    case 3:
        return &h.DESCALING_FACTOR;
    case 4:
        return &h.MIN;
    case 5:
        return &h.MAX;
    case 6:
        return &h.AVG;
    case 7:
        return &h.SAMPLE_INTERVAL;
    case 8:
        return &h.DELAY;
    case 10:
        return &h.SKEW;
    case 13:
    case 14:
    case 15:
        return &h.RECEIVER_LOCATION[row - 13];
    case 16:
    case 17:
    case 18:
        return &h.SOURCE_LOCATION[row - 16];
    case 19:
        return &h.SOU_MAG;
    case 21:
        return &h.NSRATIO;
    case 22:
        return &h.AMPPICKUP;
    case 24:
        return &h.SN_S;
    case 25:
        return &h.DRAW_SIZE_FACTOR;
    default:
        return nullptr;
    }
}

} // namespace

void QZ_WaveTrace::GetFieldText(int row, std::string& out) const {
    const TraceHeader& h = header_;
    switch (row) {
    case 0:
        out = HeaderText(h.NOTE);
        return;
    case 1:
        out = HeaderText(h.LINE_ID);
        return;
    case 2:
        out = Format("%d", h.CHANNEL_NUMBER);
        return;
    case 3:
        out = Format("%e", h.DESCALING_FACTOR);
        return;
    // These four print the full double, unlike the double rows that fall through to Single below.
    case 4:
    case 5:
    case 6:
    case 7:
        out = Format("%lf", *TraceDoubleField(h, row));
        return;
    case 9:
        out = Format("%ld", static_cast<long>(h.SAMPLES));
        return;
    case 11:
        out = Format("%d", h.STACK);
        return;
    case 12:
        out = Format("%d", h.FORMAT);
        return;
    case 20:
        out = Format("%d", h.PICKUP);
        return;
    case 23:
        out = Format("%f", static_cast<double>(h.PICKUP_S));
        return;
    case 26:
        out = HeaderText(h.UNIT);
        return;
    case 27:
        out = FormatJulianDay(h.TIME_BEGIN, 0.0f);
        return;
    default:
        break;
    }
    if (const double* v = TraceDoubleField(h, row))
        out = Single(*v);
    else
        out.clear();
}

void QZ_WaveTrace::SetFieldText(int row, const std::string& in) {
    TraceHeader& h = header_;
    switch (row) {
    case 0:
        SetHeaderText(h.NOTE, in);
        return;
    case 1:
        SetHeaderText(h.LINE_ID, in);
        return;
    case 2:
        SetIntField(h.CHANNEL_NUMBER, in);
        return;
    case 9: {
        long long v;
        // A count out of range is dropped, not clamped: with CAPACITY 1000, "1200" changes
        // nothing, while "500" and "0" are taken.
        if (LeadingInteger(in, v) && v >= 0 && v <= h.CAPACITY) {
            h.SAMPLES = static_cast<std::int32_t>(v);
            // A trace with a SAC header carries the count twice, and the two have to agree.
            if (h.sacHeader)
                h.sacHeader->npts = h.SAMPLES;
        }
        return;
    }
    case 11:
        SetIntField(h.STACK, in);
        return;
    case 12:
        SetIntField(h.FORMAT, in);
        return;
    case 20:
        SetIntField(h.PICKUP, in);
        return;
    // Shown with six decimals but entered as a whole number: "12.7" stores 12 and reads back as
    // "12.000000".
    case 23:
        SetIntField(h.PICKUP_S, in);
        return;
    case 26:
        SetHeaderText(h.UNIT, in);
        return;
    default:
        break;
    }
    if (double* v = TraceDoubleField(h, row))
        SetDoubleField(*v, in);
}
