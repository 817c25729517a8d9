#include "wave/sensor_array.h"

#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/save_file.h"
#include "platform/dc.h"
#include "plot/rank_table.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kHalfCell = kArrayCell / 2;
constexpr int kLegendHeight = 8000;
constexpr int kLegendWidth = 1000;
constexpr std::uint64_t kMostPages = 32767; // the header's page count is an int16
constexpr double kFlatRange = 1e-19;

// The index is 64-bit and checked against each trace: the position may lie past a short trace's end.
bool HasSample(const QZ_WaveTrace* trace, std::int64_t t) {
    return trace && trace->GetSamples() && t >= 0 && t < trace->GetSampleCount();
}

// The stored cell of a value: truncated toward zero and held to the int16 range (not-a-number 0), so
// that an amplitude past the range saturates instead of wrapping round to another value.
std::int16_t Int16Cell(double v) {
    if (!(v == v))
        return 0;
    return static_cast<std::int16_t>(std::trunc(std::clamp(v, -32768.0, 32767.0)));
}

} // namespace

bool ArrayNodeValue(const QZ_WaveTrace* trace, const WaveDisplay& display, std::int64_t t, float& value) {
    if (!HasSample(trace, t))
        return false;
    double factor = static_cast<double>(display.ampZoom) * trace->GetDescale() * 1000.0;
    if (display.normalize == 1) {
        const double range = trace->GetRangeMax() - trace->GetRangeMin();
        // A flat trace has no range to normalise by: it shows as 0. Its range is empty, or the +-1e-20
        // that the record's range update puts in the place of an empty one.
        factor = range > kFlatRange ? static_cast<double>(display.ampZoom) * 1000.0 * display.ampRange / range
                                    : 0.0;
    }
    value = static_cast<float>(trace->GetSamples()[t] * factor);
    return true;
}

void DrawSensorArray(platform::DC& dc, const QZ_WaveData& record, const ColorRankTable& table, std::int64_t t,
                     int marginX, int marginY, bool fine) {
    const int rows = ArrayRows(record.GetTraceCount());
    const WaveDisplay& display = *record.GetDisplay();
    std::vector<float> values(static_cast<std::size_t>(rows) * kArrayColumns);
    std::vector<char> known(values.size(), 0);
    for (std::size_t k = 0; k < values.size(); ++k)
        known[k] = ArrayNodeValue(record.GetTrace(static_cast<int>(k)), display, t, values[k]);

    dc.SelectPen(platform::Pen{platform::PenStyle::Null, 0, platform::kBlack});
    if (!fine) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < kArrayColumns; ++j) {
                const std::size_t k = static_cast<std::size_t>(i) * kArrayColumns + j;
                if (!known[k])
                    continue;
                const int x = marginX + j * kArrayCell, y = marginY - i * kArrayCell;
                dc.FillSolidRect(platform::Rect{x - kHalfCell, y + kHalfCell, x + kHalfCell, y - kHalfCell},
                                 table.ColorOf(values[k]));
            }
    } else {
        for (int i = 0; i + 1 < rows; ++i)
            for (int j = 0; j + 1 < kArrayColumns; ++j) {
                const std::size_t a = static_cast<std::size_t>(i) * kArrayColumns + j, b = a + 1;
                const std::size_t c = a + kArrayColumns, d = c + 1;
                const int x = marginX + j * kArrayCell, y = marginY - i * kArrayCell;
                const platform::Point pa{x, y}, pb{x + kArrayCell, y}, pc{x, y - kArrayCell},
                    pd{x + kArrayCell, y - kArrayCell};
                if (known[a] && known[b] && known[c])
                    RankTriangle(pa, values[a], pb, values[b], pc, values[c]).Fill(dc, table);
                if (known[d] && known[b] && known[c])
                    RankTriangle(pd, values[d], pb, values[b], pc, values[c]).Fill(dc, table);
            }
    }
    table.DrawBar(dc, marginX + kArrayLegendOffset, marginY, kLegendHeight, 0, kLegendWidth);
}

int WriteArrayGridFile(const std::string& path, const QZ_WaveData& record, std::int64_t first,
                       std::int64_t end) {
    // The difference in unsigned arithmetic: exact for any end above first, where the signed one may
    // overflow.
    if (end <= first || static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(first) > kMostPages)
        return 0;
    const int rows = ArrayRows(record.GetTraceCount());
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    // Version 2: a version-3 file of several pages would need a stamp before each page.
    h.Ver = 2;
    h.Bytes = 2;
    h.Xdim = kArrayColumns;
    h.Ydim = static_cast<std::uint16_t>(rows);
    h.Res = 1;
    h.Zs = 1.0f;
    h.Zmin = 30000.0f;
    h.Zmax = -30000.0f;
    h.Pages = static_cast<std::int16_t>(end - first);
    unsigned char head[kDemHeaderSize];
    StoreDemHeader(h, head);

    return SaveThroughTemporary(path, [&](std::FILE* f) {
        if (std::fwrite(head, 1, sizeof head, f) != sizeof head)
            return 0;
        const int cells = rows * kArrayColumns;
        std::vector<unsigned char> page(static_cast<std::size_t>(cells) * 2);
        for (std::int64_t t = first; t < end; ++t) {
            for (int k = 0; k < cells; ++k) {
                const QZ_WaveTrace* trace = record.GetTrace(k);
                const std::int16_t cell =
                    HasSample(trace, t) ? Int16Cell(trace->GetSamples()[t] * trace->GetDescale() * 1000.0)
                                        : 0;
                StoreLE16(page.data() + 2 * k, static_cast<std::uint16_t>(cell));
            }
            if (std::fwrite(page.data(), 1, page.size(), f) != page.size())
                return 0;
        }
        return 1;
    });
}
