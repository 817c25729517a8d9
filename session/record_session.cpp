// The session's records, names, saving and the edits of the trace list and the samples.
#include "session/record_session.h"

#include "ae/ae_hypo.h"
#include "core/paths.h"
#include "formats/ae_record.h"
#include "formats/trace_section.h"
#include "formats/registry.h"
#include "platform/prompt.h"
#include "platform/status.h"
#include "plot/rank_table.h"
#include "tables/multi_var.h"
#include "wave/butterworth.h"
#include "wave/record_edit.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {
constexpr int kTableColumns = 201;
constexpr int kTableRows = 2000;
} // namespace

// The text after the last '.' is replaced by sg2, or .sg2 is appended when the file name has no
// '.'. So data/shot.dat becomes data/shot.sg2, while run.1/shot, whose only dot stands before the
// last slash, becomes run.1/shot.sg2.
std::string Seg2SaveName(const std::string& path) {
    // Only the file name's own '.' counts: a dot in a folder name is not an ending.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".sg2";
    return path.substr(0, dot) + ".sg2";
}

RecordSession::RecordSession()
    : displayOrder_(kDocumentTraceSlots), firstTable_(std::make_unique<QZ_MultiVarObj>()),
      secondTable_(std::make_unique<QZ_MultiVarObj>()), showFlags_(kDocumentTraceSlots, 1),
      locator_(std::make_unique<CAEHypo>()), filter_(std::make_unique<QZ_ButterworthFilter>()),
      rankTable_(std::make_unique<ColorRankTable>(0, 21, -1000.0f, 1100.0f, 99999.0f)) {
    // Slot i shows trace i until SortTraces reorders the slots.
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    firstTable_->Resize(kTableColumns, kTableRows);
    secondTable_->Resize(kTableColumns, kTableRows);
    // A plain pointer into firstTable_, which keeps the ownership, so it must not be used once
    // that table is reset.
    currentTable_ = firstTable_.get();
    rankTable_->SetTitle("Amp");
    InitWaveletSettings(waveletSettings_);
}

RecordSession::~RecordSession() {
    // In the order the document was always taken apart: the records first, the locator last.
    target_.reset();
    reference_.reset();
    rankTable_.reset();
    filter_.reset();
    wavelet_.reset();
    firstTable_.reset();
    secondTable_.reset();
    locator_.reset();
}

// Every counted change to the target runs through here. However often op raises the record's
// counter, the result is one step: from 3 it becomes 4 on success and stays 3 on failure. The
// counter is set through target_ after op has run, so op must leave a record in place. A failed
// edit answers kHintNone.
ViewUpdateHint RecordSession::Edit(ViewUpdateHint hint, const std::function<bool()>& op) {
    if (!target_)
        return kHintNone;
    // The record's own operations count as they always have; the session makes it one per edit.
    const int before = target_->GetModCount();
    if (!op()) {
        target_->SetModCount(before);
        return kHintNone;
    }
    target_->SetModCount(before + 1);
    return hint;
}

// The undo copy is taken before op runs, and Edit then does the counting. A kHintNone answer is
// read here as failure, so hint must be another value: with kHintNone a successful edit would have
// its fresh copy swapped back for the older one.
ViewUpdateHint RecordSession::EditWithUndo(ViewUpdateHint hint, const std::function<bool()>& op) {
    if (!target_)
        return kHintNone;
    // A failed edit leaves the copy of the edit before it; without memory for a copy the edit still runs.
    std::unique_ptr<QZ_WaveData> previous = target_->ReleaseUndo();
    const bool copied = target_->SaveUndo();
    if (!copied)
        target_->KeepUndo(std::move(previous));
    const ViewUpdateHint answer = Edit(hint, op);
    if (answer == kHintNone && copied)
        target_->KeepUndo(std::move(previous));
    return answer;
}

// For use after another record has been read into the target: the counter and the undo copy belong
// to the samples that were replaced, and an undo would bring those back under the new path. The
// caller must have a target, as none is tested for here.
void RecordSession::ForgetReplacedEdits() {
    target_->SetModCount(0);
    (void)target_->ReleaseUndo();
}

// The caller passes the path it had before walking the series. If no step succeeded the path is
// still the same, so the user's edits and their undo copy are kept.
void RecordSession::ForgetReplacedEditsIfMoved(const std::string& before) {
    if (target_ && target_->GetPathName() != before)
        ForgetReplacedEdits();
}

// ---- Names ----

void RecordSession::KeepName(const std::string& path, const std::string& title) {
    path_ = path;
    title_ = title;
}

// Also sets the title to the bare file name, but reports only the path to the listener. A caller
// that wants another title, or wants the listener told of it, must call NameTitle afterwards, not
// before.
void RecordSession::NamePath(const std::string& path) {
    path_ = path;
    title_ = GetFileNameOfPath(path);
    if (listener_)
        listener_->SessionPathChanged(path);
}

void RecordSession::NameTitle(const std::string& title) {
    title_ = title;
    if (listener_)
        listener_->SessionTitleChanged(title);
}

// ---- Records and accessors ----

void RecordSession::SetWaveData(std::unique_ptr<QZ_WaveData> record) {
    target_ = std::move(record);
}

void RecordSession::SetReference(std::unique_ptr<QZ_WaveData> record) {
    reference_ = std::move(record);
}

// Null when there is no target and also when the target is another kind of record. The session
// keeps the ownership.
QZ_WaveDataAE* RecordSession::GetAeRecord() const {
    return dynamic_cast<QZ_WaveDataAE*>(target_.get());
}

// This is the locator held by the record itself, not the session's own locator_.
AELocator* RecordSession::GetRecordLocator() const {
    QZ_WaveDataAE* ae = GetAeRecord();
    return ae ? ae->GetLocator() : nullptr;
}

void RecordSession::ResetOrder() {
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
}

// The selected trace is not changed here.
void RecordSession::ResetView() {
    if (!target_)
        return;
    target_->ResetDisplay();
    ResetOrder();
}

int RecordSession::GetTraceCount() const {
    return target_ ? static_cast<int>(target_->GetFileHeader()->traceCount) : 0;
}

QZ_WaveTrace* RecordSession::GetTrace(int i) const {
    return target_ ? target_->GetTrace(i) : nullptr;
}

// i is a place in the display, not a trace number: after a sort that put trace 2 first, 0 gives
// trace 2.
QZ_WaveTrace* RecordSession::GetTraceInOrder(int i) const {
    if (i < 0 || i >= kDocumentTraceSlots)
        return nullptr;
    return GetTrace(displayOrder_[static_cast<std::size_t>(i)]);
}

int RecordSession::GetTraceSampleCount(int i) const {
    const QZ_WaveTrace* t = GetTrace(i);
    return t ? t->GetSampleCount() : 0;
}

// An index past either end wraps round, so stepping by one cycles through the traces: with 5
// traces, 5 selects 0 and -1 selects 4. The index is kept both here and in the record, and both
// are set together so that they agree.
void RecordSession::SelectTrace(int i) {
    const int count = GetTraceCount();
    if (i > count - 1)
        i = 0;
    if (i < 0)
        i = count - 1;
    selectedTrace_ = i;
    if (target_)
        target_->SetSelectedIndex(i);
}

WaveDisplay* RecordSession::GetDisplay() const {
    return target_ ? target_->GetDisplay() : nullptr;
}

FileHeader* RecordSession::GetFileHeader() const {
    return target_ ? target_->GetFileHeader() : nullptr;
}

void RecordSession::SetShowFlag(int i, bool shown) {
    if (i >= 0 && i < kDocumentTraceSlots)
        showFlags_[static_cast<std::size_t>(i)] = shown ? 1 : 0;
}

// ---- Saving ----

bool RecordSession::SaveDocument(const std::string& path) {
    std::string name = path;
    if (!EndsWithNoCase(path, "sg2") && !EndsWithNoCase(path, "txt")) {
        name = Seg2SaveName(path);
        if (platform::MessageBox("Save to SEG2 format file :" + name, platform::PromptButtons::YesNo) !=
            platform::PromptAnswer::Yes)
            return false;
    }
    if (!target_)
        return false;
    // A failed save keeps the record's counter, so closing still asks.
    const int count = target_->GetModCount();
    if (!target_->SaveTo(name)) {
        target_->SetModCount(count);
        return false;
    }
    // The document takes the new name only after the write succeeded, so a failed save leaves it
    // under its old one.
    NamePath(name);
    NameTitle(GetFileNameOfPath(name));
    target_->SetModCount(0);
    return true;
}

bool RecordSession::IsModified() const {
    return target_ && target_->IsModified();
}

// Returns 1 when the writer succeeded and 0 otherwise. Unlike SaveDocument it does not set the
// counter to 0 on success.
int RecordSession::SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount) {
    if (!target_)
        return 0;
    const int count = target_->GetModCount();
    if (!target_->SaveAs(path, variant, firstSample, sampleCount)) {
        target_->SetModCount(count);
        return 0;
    }
    if (ChooseWriter(path).name == "SAC") {
        // One file per trace, named by its start time: no file bears the chosen name, so the
        // document keeps its own and the status bar says where the files went.
        platform::SetStatusText("Saved " + std::to_string(target_->GetTraceCount()) +
                                    " SAC files (one per trace) in " + GetFolderOfPath(path),
                                0);
        return 1;
    }
    NamePath(path);
    // NamePath has just set the bare file name as title; this puts the whole path in its place.
    NameTitle(path);
    return 1;
}

// True means the caller may go on and replace or swap the target: nothing was modified, the save
// succeeded, or the user chose No. A save that fails answers false like Cancel, so the edits are
// not lost with the old record.
bool RecordSession::AskSaveTarget() {
    if (!target_ || !target_->IsModified())
        return true;
    // Cancel: the edits would otherwise go with the replaced target (or, swapped to the reference
    // place, with the next reference), so the user may still keep them.
    switch (platform::MessageBox("Save changes to " + GetFileNameOfPath(target_->GetPathName()),
                                 platform::PromptButtons::YesNoCancel)) {
    case platform::PromptAnswer::Yes: {
        const int count = target_->GetModCount();
        if (target_->SaveInPlace(0))
            return true;
        target_->SetModCount(count);
        return false;
    }
    case platform::PromptAnswer::No:
        return true;
    default:
        return false;
    }
}

// ---- Trace list ----

ViewUpdateHint RecordSession::AddTracesFromFile(const std::string& path, std::int64_t first,
                                                std::int64_t last) {
    return EditWithUndo(kHintTracesChanged, [&] {
        if (!target_->Read(path, 0, first, last))
            return false;
        ResetOrder();
        return true;
    });
}

ViewUpdateHint RecordSession::AddFileTraces(const std::string& path, int first, int last) {
    return EditWithUndo(kHintTracesChanged, [&] {
        if (!AppendFileTraces(*target_, path, first, last))
            return false;
        ResetOrder();
        return true;
    });
}

ViewUpdateHint RecordSession::AddTrace(int a, int b, float factor, int mode) {
    return EditWithUndo(kHintTracesChanged, [&] {
        const int before = target_->GetTraceCount();
        // The helper's result is compared with the old trace count: one that is not larger means
        // no trace was added, and the edit counts as failed.
        if (AddCombinedTrace(*target_, a, b, factor, mode) <= before)
            return false;
        ResetOrder();
        return true;
    });
}

ViewUpdateHint RecordSession::PasteTrace(const QZ_WaveTrace* trace, int pos, bool after) {
    // Tested before EditWithUndo, so an empty clipboard costs no copy of the record.
    if (!trace)
        return kHintNone;
    return EditWithUndo(kHintTracesChanged, [&] {
        const int before = target_->GetTraceCount();
        if (InsertTraceCopy(*target_, trace, pos, after) <= before)
            return false;
        ResetOrder();
        return true;
    });
}

ViewUpdateHint RecordSession::RemoveTrace(int i) {
    return EditWithUndo(kHintTracesChanged, [&] {
        // Tested first, because a missing trace must make the edit fail, which restores the
        // counter and the earlier undo copy.
        if (!target_->GetTrace(i))
            return false;
        ::RemoveTrace(*target_, i);
        // A sorted order may name the removed trace or one past the new end.
        ResetOrder();
        return true;
    });
}

ViewUpdateHint RecordSession::RemoveSelectedTrace() {
    if (GetTraceCount() <= 0)
        return kHintNone;
    const ViewUpdateHint hint = RemoveTrace(selectedTrace_);
    // With 4 traces and number 3 selected, 3 remain after the removal and the selection moves to
    // 2. Passing the stale 3 to SelectTrace would wrap it to 0 instead.
    const int count = GetTraceCount();
    if (count > 0 && selectedTrace_ >= count)
        SelectTrace(count - 1);
    return hint;
}

// from and to are counted from 1 and both are included. The whole run is one edit, so a single
// undo brings all its traces back.
ViewUpdateHint RecordSession::RemoveTraces(int from, int to) {
    if (!target_)
        return kHintNone;
    // A trace that is not there is not removed; the run stops once no trace is left there.
    EditWithUndo(kHintTracesChanged, [&] {
        bool removed = false;
        // The index stays at from - 1 because each removal moves the next trace into that place.
        // For 2 to 4 of 6 traces, index 1 is removed three times, leaving the old traces 1, 5 and
        // 6. For 5 to 9 the loop ends after two.
        for (int k = 0; k < to - from + 1 && target_->GetTrace(from - 1); ++k) {
            ::RemoveTrace(*target_, from - 1);
            removed = true;
        }
        if (removed)
            ResetOrder();
        return removed;
    });
    if (from >= selectedTrace_)
        SelectTrace(from - 1);
    // The command updates the views also when nothing was removed.
    return kHintTracesChanged;
}

// ---- Samples ----

ViewUpdateHint RecordSession::RemoveDc(std::int64_t first, std::int64_t last, bool all) {
    return EditWithUndo(kHintTracesChanged, [&] {
        return RemoveMean(*target_, static_cast<int>(first), static_cast<int>(last),
                          all ? -1 : selectedTrace_) != 0;
    });
}

ViewUpdateHint RecordSession::Smooth(std::int64_t first, std::int64_t last, bool all, int width) {
    return EditWithUndo(kHintWaves, [&] {
        return SmoothTraces(*target_, static_cast<int>(first), static_cast<int>(last), selectedTrace_, all,
                            width) != 0;
    });
}

ViewUpdateHint RecordSession::CopyToAllTraces(std::int64_t first, std::int64_t last) {
    return EditWithUndo(kHintTracesChanged, [&] {
        return CopyRangeToAll(*target_, static_cast<int>(first), static_cast<int>(last), selectedTrace_) != 0;
    });
}

// Shared by the edits that need nothing but the trace, which is why a plain function pointer is
// enough. Without a selected trace the edit fails and the undo copy of the previous edit comes
// back.
ViewUpdateHint RecordSession::EditSelectedTrace(ViewUpdateHint hint, void (*edit)(QZ_WaveTrace&)) {
    return EditWithUndo(hint, [&] {
        QZ_WaveTrace* t = GetSelectedTrace();
        if (t)
            edit(*t);
        return t != nullptr;
    });
}

ViewUpdateHint RecordSession::IntegrateSelected() {
    return EditSelectedTrace(kHintAll, &Integrate);
}

ViewUpdateHint RecordSession::DifferentiateSelected() {
    return EditSelectedTrace(kHintAll, &Differentiate);
}

ViewUpdateHint RecordSession::IntegrateAll() {
    return EditWithUndo(kHintAll, [&] {
        ::IntegrateAll(*target_);
        return true;
    });
}

ViewUpdateHint RecordSession::DifferentiateAll() {
    return EditWithUndo(kHintAll, [&] {
        ::DifferentiateAll(*target_);
        return true;
    });
}

ViewUpdateHint RecordSession::UnifyDelays() {
    return EditWithUndo(kHintWaves, [&] { return ::UnifyDelays(*target_) != 0; });
}

// Both records are needed: the reference is tested here, the target in Edit. No undo copy is made,
// and since the answer is always kHintNone, only the record's counter shows whether samples
// changed.
ViewUpdateHint RecordSession::SubtractReference() {
    // Its command updates no view, whether the samples changed or not.
    if (reference_)
        Edit(kHintNone, [&] { return target_->SubtractData(*reference_) != 0; });
    return kHintNone;
}

// Overwrites the samples of trace i with the session's filter settings and keeps no undo copy.
ViewUpdateHint RecordSession::FilterTrace(int i) {
    return Edit(kHintFiltered, [&] {
        QZ_WaveTrace* t = GetTrace(i);
        if (!t)
            return false;
        filter_->ApplyInPlace(t->GetSamples(), t->GetSampleCount());
        return true;
    });
}

// The caller's choice about an undo copy is handed on to the free function, so this goes through
// Edit and not EditWithUndo.
ViewUpdateHint RecordSession::CorrelateTraces(int first, int last, int ref, bool undoCopy) {
    return Edit(kHintWaves, [&] { return ::CorrelateTraces(*target_, first, last, ref, undoCopy); });
}

// Must use Edit: EditWithUndo would first take away the very copy that is to be restored and save
// the current state instead. An undo counts as one more edit, so the counter goes up by one and
// does not return to its earlier value.
ViewUpdateHint RecordSession::Undo() {
    return Edit(kHintRecordChanged, [&] { return target_->Undo(); });
}

bool RecordSession::HasUndo() const {
    return target_ && target_->HasUndo();
}

// With a target the edit is counted, yet the answer is kHintNone either way, so the caller cannot
// read success from it.
ViewUpdateHint RecordSession::SetFileFieldText(int row, const std::string& text) {
    return Edit(kHintNone, [&] {
        target_->SetFileFieldText(row, text);
        return true;
    });
}

ViewUpdateHint RecordSession::SetTraceFieldText(int row, const std::string& text) {
    return Edit(kHintNone, [&] {
        QZ_WaveTrace* t = GetSelectedTrace();
        if (t)
            t->SetFieldText(row, text);
        return t != nullptr;
    });
}

ViewUpdateHint RecordSession::ScaleSelectedTrace(float factor) {
    // An exact 1 changes no sample, so the record is not marked as modified.
    if (factor == 1.0f)
        return kHintNone;
    return Edit(kHintWaves | kHintTrace, [&] {
        QZ_WaveTrace* t = GetSelectedTrace();
        if (t)
            t->Scale(factor);
        return t != nullptr;
    });
}

// Counts a change the caller has already made to the target, as one edit and without an undo copy.
ViewUpdateHint RecordSession::CountEdit(ViewUpdateHint hint) {
    return Edit(hint, [] { return true; });
}

// ---- Sorting and copies ----

ViewUpdateHint RecordSession::SortTraces(bool byPick) {
    const int count = GetTraceCount();
    ResetOrder();
    if (!byPick || count <= 0)
        return kHintWaves;
    std::vector<double> key(count);
    for (int i = 0; i < count; ++i) {
        const int pick = target_->GetTrace(i)->GetPickP();
        // A pick of 0 or less means none, and 1e10 is above any int, so such traces go last. Picks
        // 300, 0, 120, 300 give the order 2, 0, 3, 1.
        key[i] = pick <= 0 ? 1e10 : pick;
    }
    std::stable_sort(displayOrder_.begin(), displayOrder_.begin() + count,
                     [&](int a, int b) { return key[a] < key[b]; });
    return kHintWaves;
}

// The clip's buffer is not resized. From a longer trace only the first samples that fit are
// copied; after a shorter one the clip's remaining samples keep their old values.
bool RecordSession::CopySelectedTrace(QZ_WaveTrace& clip) const {
    const QZ_WaveTrace* src = GetSelectedTrace();
    if (!src)
        return false;
    TraceHeader& h = clip.GetHeader();
    // These two describe the clip's own buffer, so they are saved before the source header
    // overwrites them and put back after. With the source's counts the clip could claim more
    // samples than it holds.
    const std::int32_t samples = h.SAMPLES;
    const std::int32_t capacity = h.CAPACITY;
    // The header is a value: its SAC header is copied, never shared.
    h = src->GetHeader();
    h.SAMPLES = samples;
    h.CAPACITY = capacity;
    if (clip.GetSamples() && src->GetSamples())
        std::memcpy(clip.GetSamples(), src->GetSamples(),
                    sizeof(float) * static_cast<std::size_t>(std::min(samples, src->GetSampleCount())));
    return true;
}

// A factor of 1 or more averages blocks of that many samples; a negative one interpolates to
// -factor times as many. Factor 0 gives a length of 0 and is refused before out is touched.
int RecordSession::Resample(int factor, QZ_WaveData* out) const {
    if (!target_ || !out || target_->GetTraceCount() <= 0)
        return 0;
    const int n = target_->GetTraceSampleCount(0);
    // 1000 samples give 333 at factor 3, the odd last one being left out, and 4000 at factor -4.
    // The product is formed in 64 bits so that the test against INT32_MAX sees its true value.
    const std::int64_t wanted = factor >= 1 ? n / factor : static_cast<std::int64_t>(n) * -factor;
    if (wanted <= 0 || wanted > INT32_MAX)
        return 0;
    const int m = static_cast<int>(wanted);
    const int count = target_->GetTraceCount();
    if (!out->CreateTraces(count, m))
        return 0;
    for (int i = 0; i < count; ++i) {
        const QZ_WaveTrace* src = target_->GetTrace(i);
        QZ_WaveTrace* dst = out->GetTrace(i);
        TraceHeader& h = dst->GetHeader();
        // The capacity belongs to the buffer CreateTraces made, so it must survive the copy of the
        // source header.
        const std::int32_t capacity = h.CAPACITY;
        h = src->GetHeader();
        h.SAMPLES = m;
        h.CAPACITY = capacity;
        // Every trace is read over trace 0's count; what lies past its own end counts as 0.
        const int have = src->GetSampleCount();
        const float* x = src->GetSamples();
        auto at = [&](std::int64_t k) { return k < have ? x[k] : 0.0f; };
        float* y = dst->GetSamples();
        if (factor >= 1) {
            // The interval grows as the sample count shrinks, so the trace keeps its time scale.
            h.SAMPLE_INTERVAL *= factor;
            for (int j = 0; j < m; ++j) {
                double sum = 0.0;
                for (int k = 0; k < factor; ++k)
                    sum += at(static_cast<std::int64_t>(factor) * j + k);
                y[j] = static_cast<float>(sum / factor);
            }
        } else {
            const int r = -factor;
            h.SAMPLE_INTERVAL /= r;
            // The loop below needs a following sample and stops at n - 2, so the last r outputs
            // are never written and stay 0. Between 10 and 20 with r = 4 it writes 10, 12.5, 15
            // and 17.5.
            std::fill(y, y + m, 0.0f);
            for (int k = 0; k + 1 < n; ++k)
                for (int q = 0; q < r; ++q)
                    y[static_cast<std::int64_t>(k) * r + q] =
                        at(k) + (at(k + 1) - at(k)) * static_cast<float>(q) / static_cast<float>(r);
        }
    }
    out->SetFileHeader(*target_->GetFileHeader());
    return 1;
}
