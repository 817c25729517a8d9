#pragma once
// A record holding one marked trace, to tell a record that a failed read left untouched.

#include "wave/wave_data.h"

#include <string>
#include <vector>

namespace kelmu_test {

inline void MarkRecord(QZ_WaveData& r) {
    r.Clear(false);
    r.CreateTraces(1, 3);
    SetHeaderText(r.GetFileHeader()->NOTE, "marker");
    r.GetTraceSamples(0)[1] = 42.0f;
}

inline bool RecordMarked(const QZ_WaveData& r) {
    return r.GetTraceCount() == 1 && HeaderText(r.GetFileHeader()->NOTE) == "marker" &&
           r.GetTraceSampleCount(0) == 3 && r.GetTraceSamples(0)[1] == 42.0f;
}

// The float32 samples of a NumPy array file ('<f4', any shape), empty when it is not one.
std::vector<float> ReadNpyFloats(const std::string& path);

} // namespace kelmu_test
