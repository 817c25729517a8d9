/*
 * Joins freshly read traces to a record in one step. The emptiness and count checks run before the
 * record is touched, then stations, traces and file header go in, in that order; if memory runs
 * out midway, the traces that joined are taken out again.
 */
#include "formats/trace_commit.h"

#include "formats/reader_kit.h"

#include <new>

FileHeader StartFileHeader(const QZ_WaveData& record) {
    if (record.GetTraceCount() == 0)
        return FileHeader{};
    return *record.GetFileHeader();
}

bool CommitTraces(QZ_WaveData& record, const FileHeader& header, TraceList& traces, const TraceCommit& how) {
    if (how.dropEmpty)
        std::erase_if(traces, [](const std::unique_ptr<QZ_WaveTrace>& t) {
            return !t || t->GetSampleCount() <= 0 || !t->GetSamples();
        });
    const int kept = how.replace ? 0 : record.GetTraceCount();
    // Summed in 64 bits, so a huge list cannot wrap past the limit.
    if ((how.dropEmpty && traces.empty()) || kept + static_cast<long long>(traces.size()) > kMaxTraces)
        return false;
    if (how.replace)
        record.Clear(false);
    if (how.stations)
        for (auto& s : *how.stations)
            record.AddStation(std::move(s));
    // Taken after any clearing, so the rollback below removes only traces of this read.
    const int before = record.GetTraceCount();
    try {
        for (auto& t : traces) {
            // Null entries, possible when dropEmpty is off, are skipped; a refused trace is
            // handled like exhausted memory.
            if (t && !record.AddTrace(std::move(t)))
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

int CommitTracesOrReport(QZ_WaveData& record, const FileHeader& header, TraceList& traces,
                         ReadReporter& reporter) {
    if (CommitTraces(record, header, traces))
        return 1;
    reporter.Fail(-1, "", reporter.File() + ": no trace with samples, or more traces than the record holds");
    return 0;
}

std::unique_ptr<QZ_WaveTrace> NewSampleTrace(std::int64_t n) {
    auto t = std::make_unique<QZ_WaveTrace>(static_cast<int>(n));
    // A missing buffer becomes bad_alloc, which ReadAside turns into a failed read.
    if (n > 0 && !t->GetSamples())
        throw std::bad_alloc();
    t->GetHeader().SAMPLES = static_cast<std::int32_t>(n);
    return t;
}
