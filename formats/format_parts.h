#pragma once
// Small pieces the SEG-2, AE and text formats share: a new trace whose samples were obtained, and
// the hand-over of a read to the record.

#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// n zeroed samples (start values); throws bad_alloc when they cannot be obtained, which the readers
// turn into a failed read.
std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n);

// Hands a read over to the record: clear > 0 replaces its traces (and stations), else the traces are
// appended; the header is taken, the stations (when given) join the record's before the traces that
// point to them. 0, nothing changed, when the record would pass 8192 traces.
int CommitRead(QZ_WaveData& record, int clear, const FileHeader& header, TraceList& read,
               StationList* stations = nullptr);
