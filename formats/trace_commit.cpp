#include "formats/trace_commit.h"

#include <new>

FileHeader StartFileHeader(const QZ_WaveData& record) {
    if (record.GetTraceCount() == 0)
        return FileHeader{};
    return *record.GetFileHeader();
}

bool CommitTraces(QZ_WaveData& record, const FileHeader& header, NewTraces& traces) {
    // Undo copies traces through Clone, which fails for a trace without samples.
    std::erase_if(traces, [](const std::unique_ptr<QZ_WaveTrace>& t) {
        return !t || t->GetSampleCount() <= 0 || !t->GetSamples();
    });
    const int before = record.GetTraceCount();
    if (traces.empty() || before + static_cast<long long>(traces.size()) > kMaxTraces)
        return false;
    try {
        for (auto& t : traces) {
            if (!record.AddTrace(std::move(t)))
                throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        while (record.GetTraceCount() > before)
            record.DeleteTrace(record.GetTraceCount() - 1);
        return false;
    }
    traces.clear();
    record.SetFileHeader(header);
    return true;
}
