#pragma once
// The editable header fields of a record (16 rows of the file header) and of a trace (28 rows of the
// trace header) as rows of text, for the header grids. The table fixes row order, labels, edit masks and
// whether a row may be edited; the record and trace operations turn each field into text and back.
//
// A mask uses '#' for a digit place, '9' for an optional digit place, other characters literally.
// A leading '*' in a name marks a field that the SEG-2 file carries as a keyword.

#include <cstdint>
#include <string>

struct HeaderFieldInfo {
    const char* name;
    const char* mask;       // empty for none
    std::uint16_t editable; // 1 editable, 0 shown only
    std::uint16_t reserved; // 0
};

constexpr int kFileFieldRows = 16;
constexpr int kTraceFieldRows = 28;
constexpr int kHeaderFieldRows = kFileFieldRows + kTraceFieldRows;

// Rows 0 .. 15 are the file header, rows 16 .. 43 the trace header (grid row r of the trace part is
// table row 16 + r).
extern const HeaderFieldInfo kHeaderFieldTable[kHeaderFieldRows];

// Name, mask and editable flag of file row 0 .. 15 and of trace row 0 .. 27. Other rows give empty
// text and 0.
void GetFileFieldName(int row, std::string& out);
void GetFileFieldMask(int row, std::string& out);
std::uint16_t GetFileFieldFlags(int row);
void GetTraceFieldName(int row, std::string& out);
void GetTraceFieldMask(int row, std::string& out);
std::uint16_t GetTraceFieldFlags(int row);

// The texts of the rows themselves: QZ_WaveData::GetFileFieldText / SetFileFieldText and
// QZ_WaveTrace::GetFieldText / SetFieldText.
