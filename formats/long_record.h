#pragma once
// Long continuous records, too large to hold whole: hours of multi-channel samples in one binary file.
// The readers load one sample window [first, end) into a caller's file header and trace list, or cut
// one channel into consecutive pieces shown as a stack of traces (the channel overview). Kinds by
// words in the path: "saq" (raw, or TDMS with "tdms"; "bit", "chn" and "seg" in the path), "any"
// (rows of 16 offset-binary values at 3 MHz), otherwise the raw record of 16-bit channels one after
// another, described by its SEG-2 companion (the path with "sg2" for its last three characters).

#include "wave/wave_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource;

class QZ_WaveData_Long : public QZ_WaveData {
public:
    const char* GetRuntimeClassName() const override;

    // The window [first, end) of every channel: 1 on success; 0, header and traces as they were, when
    // the record or its companion cannot be read, the window lies at or beyond the end of the data or
    // does not fit the traces. The raw reader builds traces only when the header counts none (their
    // length then end - first) and otherwise reads into the traces of the list; the other kinds
    // append traces. The header's loadedFirstSample, TIME_SEC_USEC and (raw) COMMENTS tell the window.
    static int ReadRecord(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                          std::int64_t end);
    // ReadRecord of a source that may already be open (its name chooses the kind and the companion).
    static int ReadRecordSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                std::int64_t first, std::int64_t end);
    static int ReadSaqRecord(const std::string& path, FileHeader* header, TraceList* traces,
                             std::int64_t first, std::int64_t end);
    static int ReadTdmsRecord(const std::string& path, FileHeader* header, TraceList* traces,
                              std::int64_t first, std::int64_t end);
    // Moves on by 3000 samples until at least four traces peak above 50 in samples 2000 .. 2999, or the
    // next window would reach the end; a path with "_A" reads its "_B" companion too.
    static int ReadAnyRecord(const std::string& path, FileHeader* header, TraceList* traces,
                             std::int64_t first, std::int64_t end);

    // Consecutive pieces of one channel (zero-based) appended as traces: 1; 0 when the record cannot
    // be read, the channel is not one of its channels or the channel is too short for a piece.
    static int ReadChannelOverview(const std::string& path, FileHeader* header, TraceList* traces,
                                   int channel);
    static int ReadSaqOverview(const std::string& path, FileHeader* header, TraceList* traces, int channel);
    static int ReadTdmsOverview(const std::string& path, FileHeader* header, TraceList* traces, int channel);
    static int ReadAnyOverview(const std::string& path, FileHeader* header, TraceList* traces);

    // ReadRecord into a record's own header and traces (what the open road and the document step use).
    static int ReadRecordInto(QZ_WaveData& record, const std::string& path, std::int64_t first,
                              std::int64_t end);
};

// 1 for names ending "lng" (any case): long records have no magic of their own.
int IdentifyLongRecord(const unsigned char* head, std::size_t size, const std::string& name);
