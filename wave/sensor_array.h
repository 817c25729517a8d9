#pragma once
// The record's traces as a two-dimensional sensor array of 26 columns: trace k is the node of row
// k / 26 and column k mod 26, and only whole rows belong to the array (the traces of a last, shorter
// row are left out). A node's value is its trace's sample at one index; the array is drawn one
// square per node or, in fine mode, as rank-contoured triangles between the nodes, with the legend
// bar of the colour-rank table beside it, and written as a grid file of one page per sample.

#include <cstdint>
#include <string>

namespace platform {
class DC;
}
class ColorRankTable;
class QZ_WaveData;
class QZ_WaveTrace;
struct WaveDisplay;

inline constexpr int kArrayColumns = 26;
inline constexpr int kArrayCell = 10000 / kArrayColumns; // 0.01 mm from one node to the next
// The legend stands this far right of the first column.
inline constexpr int kArrayLegendOffset = 11000;

// Whole rows of a record of that many traces.
inline int ArrayRows(int traceCount) {
    return traceCount > 0 ? traceCount / kArrayColumns : 0;
}

// The drawn value of the trace at sample t: sample x amplitude zoom x descaling x 1000, or, with
// normalisation 1 (maximum), sample x amplitude zoom x 1000 x amplitude range / (trace maximum -
// trace minimum), 0 for a flat trace (a range of at most the 2e-20 that the range update leaves). False
// (value untouched) when there is no trace or it has no sample t.
bool ArrayNodeValue(const QZ_WaveTrace* trace, const WaveDisplay& display, std::int64_t t, float& value);

// The array at sample t (animation position + shown start) with the nodes from (marginX, marginY)
// on, 384 apart, y up: without fine mode a square of 384 centred on every node in the table's colour
// of its value; in fine mode two rank triangles per cell of four nodes (no rank lines); then the
// table's legend bar at (marginX + 11000, marginY), 1000 wide and 8000 high. The pen is null for the
// whole picture (the bar's frame does not show). A node without sample t stays unfilled, and so do
// the triangles it is a corner of.
void DrawSensorArray(platform::DC& dc, const QZ_WaveData& record, const ColorRankTable& table, std::int64_t t,
                     int marginX, int marginY, bool fine);

// The grid file of the array over samples first .. end - 1: the 512-byte grid header (version 2,
// int16 cells, 26 columns, the array's rows, one page per sample) and the pages, each row by row and
// column by column, the cell sample x descaling x 1000 truncated toward zero and held to the int16
// range (0 for a trace without that sample). Written through a temporary file beside the path.
// 1 when written; 0, nothing written, for an empty or reversed window, one of more pages than the
// header counts (32767), or a file that cannot be written.
int WriteArrayGridFile(const std::string& path, const QZ_WaveData& record, std::int64_t first,
                       std::int64_t end);
