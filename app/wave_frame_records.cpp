// The waveform frame's commands over the series of records of its document's target.
#include "app/wave_frame.h"

#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "core/paths.h"
#include "platform/beep.h"
#include "resources/ids.h"
#include "wave/wave_data.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr long kHintRecordLoaded = 777;
constexpr int kMostAppendedFiles = 60;

// The file's length in 16-bit words; 0 when it cannot be read.
std::int64_t WordCount(const std::string& path) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(bytes / 2);
}

} // namespace

void CWaveFrame::MapRecordCommands() {
    Map().On(ids::kAppendNext, [this] { OnAppendNext(); });
    Map().On(ids::kNextRecord, [this] { OnNextRecord(); });
    Map().On(ids::kPreviousRecord, [this] { OnPreviousRecord(); });
    Map().On(ids::kLoadEventNumber, [this] { OnLoadEventNumber(); });
}

void CWaveFrame::OnAppendNext() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    QZ_WaveData* target = doc ? doc->GetWaveData() : nullptr;
    if (!target)
        return;
    for (int calls = 0; calls < kMostAppendedFiles && target->AppendNextFile(); ++calls) {
    }
    const std::string path = target->GetPathName();
    doc->SetPathName(path, true);
    doc->SetTitle(GetFileNameOfPath(path));
    doc->UpdateAllViews(nullptr, kHintRecordLoaded);
}

void CWaveFrame::OnNextRecord() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    if (doc && doc->NextRecord())
        doc->UpdateAllViews(nullptr, kHintRecordLoaded);
}

void CWaveFrame::OnPreviousRecord() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    if (doc && doc->StepRecord(-1, 0))
        doc->UpdateAllViews(nullptr, kHintRecordLoaded);
}

void CWaveFrame::OnLoadEventNumber() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    QZ_WaveData* target = doc ? doc->GetWaveData() : nullptr;
    if (!target)
        return;
    CDlgAEno dialog(this);
    dialog.eventNumber = target->eventNumber + 1;
    dialog.window = doc->GetTraceSampleCount(0);
    dialog.size = WordCount(target->GetPathName());
    if (dialog.DoModal() != ids::kIdOk)
        return;
    if (!doc->LoadEvent(dialog.eventNumber))
        return;
    doc->UpdateAllViews(nullptr, kHintRecordLoaded);
    // LoadEvent may have put another record in the target's place.
    if (QZ_WaveData* loaded = doc->GetWaveData())
        loaded->AddModification();
    platform::Beep(platform::BeepKind::Default);
}
