#pragma once
// WIN to SAC: one WIN file becomes one SAC file per channel of its channel table, written in the output
// folder as "<station>.<component letters>er", the samples appended in groups of ten seconds, delta and
// npts patched in at the end. Progress goes to the standard output, notes and errors to the standard
// error stream. Output names never leave the folder: separators and ".." in a station or component
// text taken from the table become '_'.

#include <cstddef>
#include <cstdint>
#include <string>

// Year (two digits), month, day, hour, minute, second of a WIN second block.
struct WinTime6 {
    int field[6] = {0, 0, 0, 0, 0, 0};
};

// 1 when a is later than b, -1 when earlier, 0 when equal (field by field from the year).
int CompareWinTime(const WinTime6& a, const WinTime6& b);
// One second on (back = true: one second back), carrying through days, months (February of a
// two-digit year divisible by 4 has 29 days) and the two-digit year (99 + 1 is 0).
void AdvanceWinTime(WinTime6& t, bool back = false);
// The six BCD bytes of a block's time; false when a field is out of range.
bool DecodeWinBcdTime(const unsigned char* bcd, WinTime6& t);

// The channel block at p (which ends before end): p moves past it and the result is its sample count;
// with decode the samples go to out (room for the count; the differences accumulate in 32 bits).
// -1 (p unchanged) for a size code above 4 or a block that passes end.
int DecodeWinChannelBlock(const unsigned char*& p, const unsigned char* end, std::int32_t* out, bool decode);

// Converts the WIN file into SAC files in folder. origin (may be empty) names a text whose first line
// holds the reference time and event position; table (may be empty) the channel table, else the WIN
// path + ".ch". Two-digit years are 20yy. True when the conversion ran to its end; false when a file
// could not be opened, created or read, or memory ran short.
bool ConvertWinToSac(const std::string& winPath, const std::string& folder, const std::string& origin,
                     const std::string& table);
