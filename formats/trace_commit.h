#pragma once
// Readers that append build their traces and the file header aside and hand them to the record in one
// step, so that a failed read leaves the record as it was.

#include "wave/wave_data.h"

class ReadReporter;

#include <memory>
#include <vector>

using NewTraces = std::vector<std::unique_ptr<QZ_WaveTrace>>;

// The trace count the record had before a read: its file header is the reader's start (zeroed when the
// record holds no trace, as every appending reader does).
FileHeader StartFileHeader(const QZ_WaveData& record);

// Drops the traces without samples, then appends the others and takes header (all but its trace count).
// False, the record unchanged, when nothing is left to append, when the record would pass 8192 traces
// or memory runs out.
bool CommitTraces(QZ_WaveData& record, const FileHeader& header, NewTraces& traces);

// CommitTraces, reporting a failure once: 1 or 0.
int CommitTracesOrReport(QZ_WaveData& record, const FileHeader& header, NewTraces& traces,
                         ReadReporter& reporter);

// A trace of n zeroed samples with its count set (start values otherwise); bad_alloc when there is no
// memory for them.
std::unique_ptr<QZ_WaveTrace> NewSampleTrace(std::int64_t n);
