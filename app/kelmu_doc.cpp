#include "app/kelmu_doc.h"

#include "ae/ae_hypo.h"
#include "core/paths.h"
#include "formats/reader_kit.h"
#include "formats/registry.h"
#include "platform/prompt.h"
#include "plot/rank_table.h"
#include "tables/multi_var.h"
#include "wave/butterworth.h"
#include "wave/record_edit.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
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
    MapRecordCommands();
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

std::string OpenFailureText(const std::string& path, const std::string& reason) {
    if (reason.empty())
        return "cannot read " + path;
    return reason.find(path) != std::string::npos ? reason : path + ": " + reason;
}

bool CKelmuDoc::OnOpenDocument(const std::string& path) {
    target_.reset();
    // The reader's report is held here and shown once, in the one message of a failed open.
    OpenedRecord opened;
    {
        ReportCollector held;
        ScopedReportSink installed(held);
        opened = OpenRecordFile(path);
    }
    if (!opened.record) {
        platform::MessageBox(OpenFailureText(path, opened.error));
        return false;
    }
    if (opened.record->GetTraceCount() < 1) {
        platform::MessageBox("no traces in " + path);
        return false;
    }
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
    if (IsLongRecord())
        return StepLongRecord(step);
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

int CKelmuDoc::AddTracesFromFile(const std::string& path, std::int64_t first, std::int64_t last) {
    if (!target_ || !target_->Read(path, 0, first, last))
        return 0;
    ++target_->modCount;
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    return 1;
}

int CKelmuDoc::AddTrace(int a, int b, float factor, int mode) {
    if (!target_)
        return 0;
    const int before = target_->GetTraceCount();
    if (AddCombinedTrace(*target_, a, b, factor, mode) <= before)
        return 0;
    ++target_->modCount;
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    return 1;
}

int CKelmuDoc::PasteTrace(const QZ_WaveTrace* trace, int pos, bool after) {
    if (!target_ || !trace)
        return 0;
    const int before = target_->GetTraceCount();
    if (InsertTraceCopy(*target_, trace, pos, after) <= before)
        return 0;
    ++target_->modCount;
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    return 1;
}

int CKelmuDoc::RemoveTrace(int i) {
    if (!target_)
        return 0;
    ++target_->modCount;
    const int count = ::RemoveTrace(*target_, i);
    // A sorted order may name the removed trace or one past the new end.
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    return count;
}

int CKelmuDoc::RemoveDc(std::int64_t first, std::int64_t last, bool all) {
    if (!target_)
        return 0;
    ++target_->modCount;
    return RemoveMean(*target_, static_cast<int>(first), static_cast<int>(last), all ? -1 : selectedTrace_);
}

int CKelmuDoc::Smooth(std::int64_t first, std::int64_t last, bool all, int width) {
    if (!target_)
        return 0;
    ++target_->modCount;
    return SmoothTraces(*target_, static_cast<int>(first), static_cast<int>(last), selectedTrace_, all,
                        width);
}

int CKelmuDoc::Resample(int factor, QZ_WaveData* out) const {
    if (!target_ || !out || target_->GetTraceCount() <= 0)
        return 0;
    const int n = target_->GetTraceSampleCount(0);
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

void CKelmuDoc::SortTraces(bool byPick) {
    const int count = GetTraceCount();
    std::iota(displayOrder_.begin(), displayOrder_.end(), 0);
    if (!byPick || count <= 0)
        return;
    std::vector<double> key(count);
    for (int i = 0; i < count; ++i) {
        const int pick = target_->GetTrace(i)->GetPickP();
        key[i] = pick <= 0 ? 1e10 : pick;
    }
    std::stable_sort(displayOrder_.begin(), displayOrder_.begin() + count,
                     [&](int a, int b) { return key[a] < key[b]; });
}
