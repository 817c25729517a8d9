// The document's series of records, and its reference and target files.
#include "app/kelmu_doc.h"

#include "ae/ae_hypo.h"
#include "core/path_dialogs.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/gse2.h"
#include "formats/long_record.h"
#include "formats/registry.h"
#include "formats/seed_record.h"
#include "formats/seg2.h"
#include "formats/text_wave.h"
#include "formats/win.h"
#include "platform/beep.h"
#include "platform/prompt.h"
#include "resources/ids.h"
#include "wave/wave_data.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr char kRecordDialogTitle[] = "Load reference waveform";
constexpr char kTargetFilter[] = "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt||";
constexpr char kReferenceFilter[] = "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt|";
// Window of a four-card set's event when the locator's settings say nothing else.
constexpr int kDefaultEventDepth = 2048;

// The text after the file name's last '.', empty when it has none.
std::string Extension(const std::string& path) {
    const std::string name = GetFileNameOfPath(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool SameNoCase(const std::string& a, const char* b) {
    return a.size() == std::char_traits<char>::length(b) && EndsWithNoCase(a, b);
}

bool Readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// The long-record kinds whose readers make a new set of traces on every call (the reader's own
// choice by the words of the path); the raw kind reads into the traces it is given.
bool LongReaderMakesTraces(const std::string& path) {
    return path.find("saq") != std::string::npos || path.find("any") != std::string::npos;
}

// The window of an event of a long record or a four-card set: the locator's detection depth.
int EventWindowLength(CAEHypo* locator) {
    if (locator && locator->GetSensorSet()->trigger.Depth > 0)
        return locator->GetSensorSet()->trigger.Depth;
    return kDefaultEventDepth;
}

} // namespace

std::string EventFileName(const std::string& path, int n) {
    const std::string ext = Extension(path);
    char number[32];
    if (SameNoCase(ext, "wav")) {
        // <folder prefix><two-digit folder>/<six digits>.wav: 13 characters after the prefix.
        if (path.size() < 13)
            return {};
        std::string rest = path.substr(0, path.size() - 13);
        if (rest.empty() || rest.back() != '.') {
            // A one-digit folder: the cut took the '.' before it too.
            rest += '.';
            std::snprintf(number, sizeof number, "%-d/%06d.wav", n / 1000, n);
        } else {
            std::snprintf(number, sizeof number, "%02d/%06d.wav", n / 1000, n);
        }
        return rest + number;
    }
    // <stem ending in five digits>.<ext>: the digits must lie in the file name, not in its folder.
    const std::string name = GetFileNameOfPath(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < 5)
        return {};
    const std::string rest = path.substr(0, path.size() - (name.size() - dot) - 5);
    std::snprintf(number, sizeof number, "%05d", n);
    return rest + number + "." + ext;
}

std::unique_ptr<QZ_WaveData> MakeRecordForFile(const std::string& path) {
    const std::string ext = Extension(path);
    std::unique_ptr<QZ_WaveData> record;
    if (SameNoCase(ext, "sg2") || SameNoCase(ext, "dat"))
        record = std::make_unique<QZ_WaveDataSeg2>();
    else if (SameNoCase(ext, "txt"))
        record = std::make_unique<QZ_WaveDataTxt>();
    else if (EndsWithNoCase(path, "EVT") || EndsWithNoCase(path, "CNT"))
        record = std::make_unique<QZ_WaveDataW32>();
    else if (EndsWithNoCase(path, "EED"))
        record = std::make_unique<QZ_WaveDataSeed>();
    else if (EndsWithNoCase(path, "GSE"))
        record = std::make_unique<QZ_WaveDataGSE>();
    if (!record)
        return OpenRecordFile(path).record;
    record->path = path;
    if (!record->Read(path, 1, 0, 0))
        return nullptr;
    return record;
}

void CKelmuDoc::MapRecordCommands() {
    Map().On(ids::kOpenTarget, [this] { OnOpenTarget(); });
    Map().On(ids::kOpenReference, [this] { OnOpenReference(); });
    Map().On(ids::kSwapTargetReference, [this] { OnSwapTargetReference(); });
    Map().OnUpdate(ids::kSwapTargetReference, [this](platform::CmdUI& ui) { OnUpdateSwap(ui); });
    Map().On(ids::kSeparateComponents, [this] { OnSeparateComponents(); });
}

void CKelmuDoc::SetReference(std::unique_ptr<QZ_WaveData> record) {
    reference_ = std::move(record);
}

bool CKelmuDoc::IsLongRecord() const {
    return SameNoCase(Extension(GetPathName()), "lng");
}

int CKelmuDoc::ReadLongWindow(std::int64_t first, std::int64_t end) {
    const std::string path = target_->GetPathName();
    // The raw reader refreshes traces of the window's length in place (their headers stay); any
    // other read goes into new traces that then take the old ones' place, so that a step neither
    // piles up windows nor leaves stale samples past a shorter window's end.
    bool inPlace = !LongReaderMakesTraces(path) && target_->GetTraceCount() > 0;
    for (int i = 0; inPlace && i < target_->GetTraceCount(); ++i)
        inPlace = target_->GetTraceSampleCount(i) == end - first;
    if (inPlace)
        return QZ_WaveData_Long::ReadRecordInto(*target_, path, first, end);
    QZ_WaveData aside;
    if (!QZ_WaveData_Long::ReadRecordInto(aside, path, first, end))
        return 0;
    while (target_->GetTraceCount() > 0)
        target_->DeleteTrace(target_->GetTraceCount() - 1);
    while (aside.GetTraceCount() > 0)
        target_->AddTrace(aside.TakeTrace(0));
    target_->SetFileHeader(*aside.GetFileHeader());
    return 1;
}

int CKelmuDoc::StepLongRecord(int step) {
    // Record k of length n is the window [k n, k n + n).
    const std::int64_t n = target_->GetTraceCount() > 0 ? target_->GetTraceSampleCount(0) : 0;
    const std::int64_t first = (static_cast<std::int64_t>(target_->eventNumber) + step) * n;
    // The number follows only a window that read: after a failed step past the end, Previous must
    // go back to the window before the one shown, not show the same one again.
    if (n < 1 || !ReadLongWindow(first, first + n))
        return 0;
    target_->eventNumber += step;
    return 1;
}

int CKelmuDoc::LoadEvent(int n) {
    if (!target_)
        return 0;
    const std::string path = GetPathName();
    const std::string ext = Extension(path);
    if (IsLongRecord()) {
        const std::int64_t length = EventWindowLength(locator_.get());
        if (!ReadLongWindow(n * length, n * length + length))
            return 0;
        target_->eventNumber = n;
        return 1;
    }
    if (path.find("A.dat") != std::string::npos) {
        const int depth = EventWindowLength(locator_.get());
        const std::int64_t first = static_cast<std::int64_t>(n) * depth;
        // The read replaces the traces only when the window loaded: the record is not cleared first,
        // so that a failed read leaves it whole under its path.
        const int read = target_->Read(target_->GetPathName(), 1, first, first + depth);
        target_->eventNumber = n;
        return read;
    }
    if (SameNoCase(ext, "bin") || SameNoCase(ext, "dbr")) {
        const int read = target_->LoadEvent(n);
        target_->eventNumber = n;
        return read;
    }
    const std::string name = EventFileName(path, n);
    if (name.empty() || !Readable(name)) {
        platform::Beep(platform::BeepKind::Stop);
        return 0;
    }
    // The path follows only a file that read: the record the read left in place must not be saved
    // under the other file's name.
    if (!target_->Read(name, 1, 0, 0))
        return 0;
    SetPathName(name, true);
    SetTitle(name);
    target_->SetPathName(name);
    target_->eventNumber = n;
    return 1;
}

void CKelmuDoc::AskSaveTarget() {
    if (!target_ || !target_->IsModified())
        return;
    if (platform::MessageBox("Save changes to " + GetFileNameOfPath(target_->GetPathName()),
                             platform::PromptButtons::YesNo) == platform::PromptAnswer::Yes)
        target_->SaveInPlace(0);
}

std::string CKelmuDoc::PairTitle() const {
    const std::string target = target_ ? GetFileNameOfPath(target_->GetPathName()) : std::string();
    if (!reference_)
        return target;
    return GetFileNameOfPath(reference_->GetPathName()) + " - " + target;
}

void CKelmuDoc::OnOpenTarget() {
    const std::string name = AskOpenFileName(kRecordDialogTitle, kTargetFilter);
    if (name.empty())
        return;
    AskSaveTarget();
    // Read aside: a file that does not read leaves the target, its path and the title as they were,
    // so that the next save cannot write an empty record over the user's file.
    std::unique_ptr<QZ_WaveData> record = MakeRecordForFile(name);
    if (!record)
        return;
    record->SetPathName(name);
    target_ = std::move(record);
    SetPathName(name, true);
    ResetView();
    SetTitle(PairTitle());
    UpdateAllViews(nullptr, 0);
}

void CKelmuDoc::OnOpenReference() {
    const std::string name = AskOpenFileName(kRecordDialogTitle, kReferenceFilter);
    if (name.empty())
        return;
    reference_.reset();
    std::unique_ptr<QZ_WaveData> record = MakeRecordForFile(name);
    if (!record) {
        // The replaced reference is gone; an empty record stands in its place until the next load.
        reference_ = std::make_unique<QZ_WaveData>();
        return;
    }
    reference_ = std::move(record);
    reference_->ResetDisplay();
    reference_->SetPathName(name);
    SetTitle(PairTitle());
    UpdateAllViews(nullptr, 0);
}

void CKelmuDoc::OnSwapTargetReference() {
    if (!reference_ || !target_)
        return;
    AskSaveTarget();
    const WaveDisplay display = *target_->GetDisplay();
    std::swap(target_, reference_);
    *target_->GetDisplay() = display;
    SetPathName(target_->GetPathName(), true);
    SetTitle("Ref:" + GetFileNameOfPath(reference_->GetPathName()) +
             " - Trg:" + GetFileNameOfPath(target_->GetPathName()));
    UpdateAllViews(nullptr, 0);
}

void CKelmuDoc::OnUpdateSwap(platform::CmdUI& ui) const {
    ui.Enable(reference_ != nullptr);
}
