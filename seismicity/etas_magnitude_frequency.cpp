// The magnitude-frequency table of a fitted catalogue, each event weighted by the probability that it
// was triggered.
#include "seismicity/self_excite.h"

#include "core/value_sweep.h"
#include "tables/multi_var.h"
#include "tables/table_stats.h"

#include <vector>

int QZ_SelfExcite::TabulateMagnitudeFrequency(const std::string& rangeText, float option,
                                              QZ_MultiVarObj& table) {
    const QZ_Range bins(rangeText, 100);
    const int n = count > 0 ? count : 0;
    // One spare element keeps both buffers non-empty for an empty catalogue.
    std::vector<float> probability(static_cast<std::size_t>(n) + 1, 0.0f),
        magnitude(static_cast<std::size_t>(n) + 1);
    const int given = n > 0 ? GetTriggerProbabilities(probability.data()) : 0;
    for (int i = 0; i < n; ++i)
        magnitude[i] = static_cast<float>(params.Mc + GetMagnitude(i));
    // Taking the smaller of given and n leaves out events without a probability and keeps the
    // count within the buffers.
    BuildMagnitudeFrequency(table, magnitude.data(), probability.data(), given < n ? given : n, bins, option);
    std::string report;
    GetReport(report);
    // The report becomes the next title line; it is dropped when the table has no line left.
    if (table.titleCount >= 0 && table.titleCount < QZ_MultiVarObj::kTitleLines) {
        table.titles[table.titleCount] = report;
        ++table.titleCount;
    }
    return 1;
}
