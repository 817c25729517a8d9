#pragma once
// The one way a read reaches its record: it is built aside and handed over in one step only when it
// succeeded, so that a failed read (a broken file, memory running out) leaves the record as it was.
// A reader that builds a whole record goes through ReadAside (or HandOver, when it built the record
// itself); a reader that gathers a list of traces goes through CommitTraces.

#include "wave/wave_data.h"

class ReadReporter;

#include <memory>
#include <new>
#include <vector>

using NewTraces = TraceList;

// ---- Whole records ----

// Swaps built into target, then runs take(built) (the reader hands over what it keeps beside the
// contents, and may load more); when take returns false the contents are swapped back, so that target
// is as it was, and the result is false. take must leave its own state as it was when it fails.
template <class Record, class Take> bool HandOver(Record& target, Record& built, Take&& take) {
    target.SwapContents(built);
    if (take(built))
        return true;
    target.SwapContents(built);
    return false;
}

template <class Record> bool HandOver(Record& target, Record& built) {
    return HandOver(target, built, [](Record&) { return true; });
}

// HandOver for a reader of a recorded set: swapState() exchanges the reader's own state (its files,
// scales) for the read's, and calling it again exchanges it back; load() then loads the event to show.
// When load fails, the contents, the state and the event number are put back.
template <class Record, class SwapState, class Load>
bool HandOverAndLoad(Record& target, Record& built, SwapState&& swapState, Load&& load) {
    return HandOver(target, built, [&](Record&) {
        swapState();
        const int oldEvent = target.eventNumber;
        if (load())
            return true;
        swapState();
        target.eventNumber = oldEvent;
        return false;
    });
}

// Runs build on a fresh record of the target's class and, when build returns non-zero, hands the
// built record over (HandOver with take); otherwise, and when memory runs out (bad_alloc), target is
// left as it was. Returns build's result (0 after bad_alloc or when take refused).
template <class Record, class Build, class Take> int ReadAside(Record& target, Build&& build, Take&& take) {
    try {
        auto aside = std::make_unique<Record>();
        const int result = build(*aside);
        if (!result || !HandOver(target, *aside, take))
            return 0;
        return result;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

template <class Record, class Build> int ReadAside(Record& target, Build&& build) {
    return ReadAside(target, build, [](Record&) { return true; });
}

// ---- Lists of traces ----

// How a read's traces join the record.
struct TraceCommit {
    // The read replaces the record's traces and stations; else its traces are appended.
    bool replace = false;
    // Traces without samples are dropped, and a read left with none fails (undo copies traces
    // through Clone, which fails for a trace without samples).
    bool dropEmpty = true;
    // The read's stations: they join the record's before the traces that point to them.
    StationList* stations = nullptr;
};

// The trace count the record had before a read: its file header is the reader's start (zeroed when the
// record holds no trace, as every appending reader does).
FileHeader StartFileHeader(const QZ_WaveData& record);

// Hands the traces over as how says and takes header (all but its trace count). False, the record
// unchanged, when the record would pass 8192 traces or (dropping empty traces) nothing is left to
// append; false when memory runs out while the traces join (those that joined are taken out again).
bool CommitTraces(QZ_WaveData& record, const FileHeader& header, TraceList& traces,
                  const TraceCommit& how = {});

// CommitTraces (dropping empty traces, appended), reporting a failure once: 1 or 0.
int CommitTracesOrReport(QZ_WaveData& record, const FileHeader& header, TraceList& traces,
                         ReadReporter& reporter);

// A trace of n zeroed samples with its count set (start values otherwise); bad_alloc when there is no
// memory for them.
std::unique_ptr<QZ_WaveTrace> NewSampleTrace(std::int64_t n);
