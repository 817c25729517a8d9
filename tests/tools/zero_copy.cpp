// kelmu_zero_copy FILE OUT
// Writes the record that the program's open road reads from FILE as the SEG-2 file OUT with every
// sample zero: the same traces, lengths, intervals and delays, so that the waveform window lays both
// out alike and only the wiggles tell them apart. Prints the trace count. Exit status 0 when written.

#include "formats/registry.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelmu_zero_copy FILE OUT\n");
        return 2;
    }
    OpenedRecord opened = OpenRecordFile(argv[1]);
    if (!opened.record) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    QZ_WaveData& record = *opened.record;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        QZ_WaveTrace* t = record.GetTrace(i);
        std::fill(t->GetSamples(), t->GetSamples() + t->GetSampleCount(), 0.0f);
    }
    if (!record.SaveAs(argv[2], 0, 0, 0)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%d\n", record.GetTraceCount());
    return 0;
}
