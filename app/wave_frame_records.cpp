// The waveform frame's commands over the series of records of its document's target.
#include "app/wave_frame.h"

#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "platform/beep.h"
#include "platform/status.h"
#include "resources/ids.h"
#include "wave/wave_data.h"

void CWaveFrame::MapRecordCommands() {
    Map().On(ids::kAppendNext, [this] { OnAppendNext(); });
    Map().On(ids::kNextRecord, [this] { OnNextRecord(); });
    Map().On(ids::kPreviousRecord, [this] { OnPreviousRecord(); });
    Map().On(ids::kLoadEventNumber, [this] { OnLoadEventNumber(); });
}

void CWaveFrame::OnAppendNext() {
    if (auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument()))
        doc->UpdateViews(doc->Session().AppendNextFiles());
}

namespace {

// One step through the series, after the question about unsaved edits (Cancel keeps the record);
// the status bar says when there is no record that way.
void StepThroughSeries(CKelmuDoc* doc, int step) {
    if (!doc || !doc->SaveModified())
        return;
    const ViewUpdateHint hint = doc->Session().StepRecord(step, 0);
    if (hint == kHintNone)
        platform::SetStatusText(step > 0 ? "No next record" : "No previous record", 0);
    doc->UpdateViews(hint);
}

} // namespace

void CWaveFrame::OnNextRecord() {
    StepThroughSeries(dynamic_cast<CKelmuDoc*>(GetActiveDocument()), 1);
}

void CWaveFrame::OnPreviousRecord() {
    StepThroughSeries(dynamic_cast<CKelmuDoc*>(GetActiveDocument()), -1);
}

void CWaveFrame::OnLoadEventNumber() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    QZ_WaveData* target = doc ? doc->GetWaveData() : nullptr;
    if (!target)
        return;
    CDlgAEno dialog(this);
    dialog.eventNumber = target->eventNumber + 1;
    dialog.window = doc->GetTraceSampleCount(0);
    dialog.size = doc->Session().TargetFileWords();
    if (dialog.DoModal() != ids::kIdOk || !doc->SaveModified())
        return;
    const ViewUpdateHint hint = doc->Session().LoadEventNumber(dialog.eventNumber);
    if (hint == kHintNone)
        return;
    doc->UpdateViews(hint);
    platform::Beep(platform::BeepKind::Default);
}
