#include "app/kelmu_doc.h"

#include "ae/ae_hypo.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "platform/prompt.h"
#include "plot/rank_table.h"
#include "tables/multi_var.h"
#include "wave/butterworth.h"
#include "wave/wave_data.h"

#include <numeric>

namespace {
constexpr int kTableColumns = 201;
constexpr int kTableRows = 2000;
} // namespace

std::string Seg2SaveName(const std::string& path) {
    // Only the file name's own '.' counts: a dot in a folder name is not an ending.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".sg2";
    return path.substr(0, dot) + ".sg2";
}

CKelmuDoc::CKelmuDoc()
    : displayOrder_(kDocumentTraceSlots), firstTable_(std::make_unique<QZ_MultiVarObj>()),
      secondTable_(std::make_unique<QZ_MultiVarObj>()), showFlags_(kDocumentTraceSlots, 1),
      locator_(std::make_unique<CAEHypo>()), filter_(std::make_unique<QZ_ButterworthFilter>()),
      rankTable_(std::make_unique<ColorRankTable>(0, 21, -1000.0f, 1100.0f, 99999.0f)) {
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    firstTable_->Resize(kTableColumns, kTableRows);
    secondTable_->Resize(kTableColumns, kTableRows);
    currentTable_ = firstTable_.get();
    rankTable_->SetTitle("Amp");
    InitWaveletSettings(waveletSettings_);
}

CKelmuDoc::~CKelmuDoc() {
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

bool CKelmuDoc::OnOpenDocument(const std::string& path) {
    target_.reset();
    // The reader says what went wrong (to its report sink); the document adds nothing.
    OpenedRecord opened = OpenRecordFile(path);
    if (!opened.record)
        return false;
    target_ = std::move(opened.record);
    ResetView();
    return true;
}

bool CKelmuDoc::OnSaveDocument(const std::string& path) {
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
    const int count = target_->modCount;
    if (!target_->SaveTo(name)) {
        target_->modCount = count;
        return false;
    }
    SetPathName(name);
    SetTitle(GetFileNameOfPath(name));
    target_->modCount = 0;
    return true;
}

int CKelmuDoc::SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount) {
    if (!target_)
        return 0;
    const int count = target_->modCount;
    if (!target_->SaveAs(path, variant, firstSample, sampleCount)) {
        target_->modCount = count;
        return 0;
    }
    SetModifiedFlag(false);
    SetPathName(path);
    SetTitle(path);
    return 1;
}

void CKelmuDoc::ResetView() {
    if (!target_)
        return;
    target_->ResetDisplay();
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
}

int CKelmuDoc::StepRecord(int step, int action) {
    if (!target_)
        return 0;
    if (target_->OpenNextEvent(step, action) < 0)
        return 0;
    const std::string path = target_->GetPathName();
    SetPathName(path, true);
    const std::size_t slash = path.find_last_of("/\\");
    SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
    return 1;
}

void CKelmuDoc::SelectTrace(int i) {
    const int count = GetTraceCount();
    if (i > count - 1)
        i = 0;
    if (i < 0)
        i = count - 1;
    selectedTrace_ = i;
    if (target_)
        target_->SetSelectedIndex(i);
}

void CKelmuDoc::SetWaveData(std::unique_ptr<QZ_WaveData> record) {
    target_ = std::move(record);
}

int CKelmuDoc::GetTraceCount() const {
    return target_ ? static_cast<int>(target_->GetFileHeader()->traceCount) : 0;
}

QZ_WaveTrace* CKelmuDoc::GetTrace(int i) const {
    return target_ ? target_->GetTrace(i) : nullptr;
}

WaveDisplay* CKelmuDoc::GetDisplay() const {
    return target_ ? target_->GetDisplay() : nullptr;
}

FileHeader* CKelmuDoc::GetFileHeader() const {
    return target_ ? target_->GetFileHeader() : nullptr;
}
