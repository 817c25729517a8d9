// The waveform frame's commands over the series of records of its document's target.
#include "app/wave_frame.h"

#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "platform/beep.h"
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

void CWaveFrame::OnNextRecord() {
    if (auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument()))
        doc->UpdateViews(doc->Session().NextRecord());
}

void CWaveFrame::OnPreviousRecord() {
    if (auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument()))
        doc->UpdateViews(doc->Session().StepRecord(-1, 0));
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
    if (dialog.DoModal() != ids::kIdOk)
        return;
    const ViewUpdateHint hint = doc->Session().LoadEventNumber(dialog.eventNumber);
    if (hint == kHintNone)
        return;
    doc->UpdateViews(hint);
    platform::Beep(platform::BeepKind::Default);
}
