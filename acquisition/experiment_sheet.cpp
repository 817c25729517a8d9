// The experiment sheets' runs: run folders, pre-processing, stepping, relocation and matcher batches.
#include "acquisition/experiment_sheet.h"

#include "acquisition/experiment_records.h"
#include "ae/ae_hypo.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "formats/format_parts.h"
#include "platform/input_wait.h"
#include "platform/process.h"
#include "wave/record_edit.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int kSensors = 6;
constexpr int kMeanEnd = 100;
constexpr int kRelocationProgressStep = 100;

} // namespace

MatchLocateFolders DeriveMatchLocateFolders(const std::string& recordPath) {
    // For "/d/AE/000001.sg2" the folder s is "/d/AE/" and its parent p is "/d/", which gives
    // templates in "/d/Template/" and output in "/d/ML/".
    const std::string s = GetFolderOfPath(recordPath);
    // The parent: the folder without its separator, cut after its own last separator.
    const std::string p = s.empty() ? std::string() : GetFolderOfPath(s.substr(0, s.size() - 1));
    MatchLocateFolders f;
    if (s.find("T_") == std::string::npos) {
        f.waveformPath = s;
        f.templatePath = p + "Template/";
    } else {
        f.templatePath = s;
        f.waveformPath = p + "AE/";
    }
    f.outputPath = p + "ML/";
    return f;
}

void ShiftSamples(float* x, int n, int k) {
    if (!x || k == 0 || k >= n || -k >= n)
        return;
    if (k > 0) {
        // Runs from the end down so that a sample is read before it is overwritten. With n = 5 and
        // k = 2, {1,2,3,4,5} becomes {1,2,1,2,3}.
        for (int j = n - 1; j >= k; --j)
            x[j] = x[j - k];
    } else {
        // k is negative here, so x[j - k] reads ahead and the loop must run upwards. With n = 5
        // and k = -2, {1,2,3,4,5} becomes {3,4,5,0,0}.
        for (int j = 0; j < n + k; ++j)
            x[j] = x[j - k];
        std::fill(x + n + k, x + n, 0.0f);
    }
}

void CorrectionShifts(const QZ_WaveData& record, const double corrections[6], int shifts[6]) {
    const QZ_WaveTrace* t0 = record.GetTrace(0);
    const double d = t0 ? t0->GetSampleInterval() : 0.0;
    for (int i = 0; i < kSensors; ++i) {
        const double k = d > 0 ? corrections[i] / d : 0.0;
        // The clamp keeps the cast inside int and leaves room for ShiftSamples to negate the
        // shift. A correction of -1.3 at an interval of 0.5 gives -2.6, hence a shift of -2.
        shifts[i] = std::isfinite(k) ? static_cast<int>(std::clamp(k, -2.0e9, 2.0e9)) : 0;
    }
}

bool RemoveSpareChannels(QZ_WaveData& record, const int shifts[6]) {
    const int removed = RemoveTrace(record, 7) + RemoveTrace(record, 6);
    // This return makes a repeated run harmless: without it, a record already stripped of its
    // spare channels would be shifted a second time.
    if (removed <= 0)
        return false;
    RemoveMean(record, 0, kMeanEnd, -1);
    for (int i = 0; i < kSensors; ++i)
        if (QZ_WaveTrace* t = record.GetTrace(i)) {
            ShiftSamples(t->GetSamples(), t->GetSampleCount(), shifts[i]);
            t->UpdateRange(false);
        }
    return true;
}

int PreprocessRecords(ExperimentRecords& records, const double corrections[6],
                      const std::function<void(int, int)>& progress) {
    QZ_WaveData* first = records.GetRecord();
    if (!first || first->GetTraceCount() == 0)
        return 0;
    int shifts[kSensors];
    // Worked out once from the first record, so the same sample shifts apply to the whole run even
    // if a later record has another sample interval.
    CorrectionShifts(*first, corrections, shifts);
    int count = 0;
    do {
        QZ_WaveData& r = *records.GetRecord();
        // In a do-while loop, continue still evaluates the condition, so a record left alone is
        // stepped over and not met again.
        if (!RemoveSpareChannels(r, shifts))
            continue;
        SaveRecordReported(r, 1);
        ++count;
        if (progress)
            progress(count, r.GetEventNumber());
    } while (records.NextRecord());
    return count;
}

int NotePickCount(const std::string& comments) {
    // "M=6" gives 6 at once. "Unlocated: M=0 (4)" gives 0 here, and the second key then yields 4.
    const int m = ScanIntAfterKey(comments.c_str(), "M=", 0);
    return m != 0 ? m : ScanIntAfterKey(comments.c_str(), "M=0 (", 0);
}

int StepToPickedRecord(ExperimentRecords& records, int m) {
    // Steps before it tests, so the current record is never the answer and repeated calls move on
    // through the experiment.
    while (records.NextRecord()) {
        const QZ_WaveData* r = records.GetRecord();
        if (r && NotePickCount(HeaderText(r->GetFileHeader()->COMMENTS)) > m)
            return 1;
    }
    return 0;
}

int RelocateEventFile(CAEHypo& engine, const std::function<void(int, int)>& progress) {
    int count = 0;
    for (int i = 0; i < engine.GetEventCount(); ++i) {
        // The order matters: the event record is consulted only after GetAEH has succeeded for
        // index i.
        if (!engine.GetAEH(i, nullptr) || engine.GetEventRecord()->M <= 5)
            continue;
        float travelTimes[kSensors] = {};
        engine.LocateByOppositePairs(travelTimes);
        // Tested before the increment, so reports come at counts 1, 101, 201 and so on, the first
        // of them while handling the second located event.
        if (progress && count % kRelocationProgressStep == 1)
            progress(count, i);
        ++count;
    }
    return count;
}

std::vector<MatchBatch> MatchBatches(int firstFile, int lastFile, int perProcess) {
    std::vector<MatchBatch> batches;
    // A step below 1 would never reach the last file. Files 1 to 10 by 4 give {1,4}, {5,8} and
    // {9,10}.
    if (perProcess < 1)
        return batches;
    // In 64 bits: a last file near the top of int must not wrap the step.
    for (long long s = firstFile; s <= lastFile; s += perProcess)
        batches.push_back({static_cast<int>(s), static_cast<int>(std::min<long long>(s + perProcess - 1, lastFile))});
    return batches;
}

int StartMatchBatches(const std::string& program, const std::string& parameterFile,
                      const std::vector<MatchBatch>& batches, const std::function<void()>& between) {
    int started = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const std::string argument =
            Format("%s;%05d;%05d;", parameterFile.c_str(), batches[i].first, batches[i].last);
        // StartDetached answers 0 for success, so a failed start adds nothing and the loop goes on
        // to the next batch.
        if (platform::StartDetached({program, argument}, "") == 0)
            ++started;
        if (between && i + 1 < batches.size())
            between();
    }
    return started;
}

void WaitAskingInput(int units) {
    // 512 units make 500000 microseconds. The long long factor keeps the product from overflowing
    // int, and the steady clock is unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(units * 1000000LL / 1024);
    while (std::chrono::steady_clock::now() < end) {
        platform::InputWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
