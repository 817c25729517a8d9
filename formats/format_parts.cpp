#include "formats/format_parts.h"

#include <cstdio>
#include <new>

std::unique_ptr<QZ_WaveTrace> NewTraceOrThrow(int n) {
    auto t = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !t->GetSamples())
        throw std::bad_alloc();
    return t;
}

int CommitRead(QZ_WaveData& record, int clear, const FileHeader& header, TraceList& read,
               StationList* stations) {
    const int kept = clear > 0 ? 0 : record.GetTraceCount();
    if (kept + static_cast<int>(read.size()) > kMaxTraces)
        return 0;
    if (clear > 0)
        record.Clear(false);
    record.SetFileHeader(header);
    if (stations)
        for (auto& s : *stations)
            record.AddStation(std::move(s));
    for (auto& t : read)
        record.AddTrace(std::move(t));
    return 1;
}
