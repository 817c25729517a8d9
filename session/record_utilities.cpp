// The session's runs of the utility panel: envelopes, gain control, pick amplitudes, filters, the
// removal of hidden traces, and the runs over the following event files.
#include "session/record_session.h"

#include "core/paths.h"
#include "wave/auto_pick.h"
#include "wave/record_edit.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

// The lambda reports success only when the free function answers more than 0, so a run that did
// nothing is not passed on as an edit.
ViewUpdateHint RecordSession::EnvelopeAll(int segments, int order) {
    return Edit(kHintWaves, [&] { return ::EnvelopeAll(*target_, segments, order) > 0; });
}

ViewUpdateHint RecordSession::AutoGainAll(int window) {
    // The answer of Edit is dropped and kHintNone returned below, so no view is told even when the
    // run took place. An empty record stops the lambda before the run.
    Edit(kHintNone, [&] {
        if (target_->GetTraceCount() <= 0)
            return false;
        ::AutoGainAll(*target_, window);
        return true;
    });
    return kHintNone;
}

ViewUpdateHint RecordSession::MeasurePickAmplitudes() {
    Edit(kHintNone, [&] {
        if (target_->GetTraceCount() <= 0)
            return false;
        ::MeasurePickAmplitudes(*target_);
        return true;
    });
    return kHintNone;
}

ViewUpdateHint RecordSession::LowPassAll(float fc) {
    return Edit(kHintAll, [&] {
        if (target_->GetTraceCount() <= 0)
            return false;
        ::LowPassAll(*target_, fc);
        return true;
    });
}

ViewUpdateHint RecordSession::RemoveHiddenTraces() {
    return Edit(kHintAll, [&] {
        bool removed = false;
        // Walks from the last trace down, so that removing trace i shifts only traces already
        // visited and showFlags_[i] still belongs to trace i. With flags 1, 0, 1, 0 it removes
        // trace 3, then trace 1.
        for (int i = target_->GetTraceCount() - 1; i >= 0; --i) {
            if (showFlags_[static_cast<std::size_t>(i)])
                continue;
            ::RemoveTrace(*target_, i);
            removed = true;
        }
        if (!removed)
            return false;
        // The remaining traces were all visible, but their flags still sit at the old indices, so
        // each new index is marked as shown.
        for (int i = 0; i < target_->GetTraceCount(); ++i)
            SetShowFlag(i, true);
        ResetOrder();
        if (selectedTrace_ >= target_->GetTraceCount())
            SelectTrace(0);
        return true;
    });
}

int RecordSession::CorrectEventTimes(double seconds) {
    if (!target_)
        return 0;
    // Taken before the run, because the target may stand on another file afterwards. The old path
    // decides whether replaced edits are forgotten; path and title then follow the file the target
    // ended on.
    const std::string start = target_->GetPathName();
    const int written = target_->CorrectEventTimes(seconds);
    ForgetReplacedEditsIfMoved(start);
    NamePath(target_->GetPathName());
    NameTitle(GetFileNameOfPath(target_->GetPathName()));
    return written;
}

std::unique_ptr<QZ_WaveData> RecordSession::CollectTraceAcrossEvents(int s, int r, float threshold) {
    if (!target_)
        return nullptr;
    const std::string start = target_->GetPathName();
    std::unique_ptr<QZ_WaveData> collected = target_->CollectTraceAcrossEvents(s, r, threshold);
    ForgetReplacedEditsIfMoved(start);
    NamePath(target_->GetPathName());
    NameTitle(GetFileNameOfPath(target_->GetPathName()));
    return collected;
}

std::unique_ptr<QZ_WaveData> RecordSession::ExtractByLineId(const std::string& key) const {
    return target_ ? ::ExtractByLineId(*target_, key) : nullptr;
}
