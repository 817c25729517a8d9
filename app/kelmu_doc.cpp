/*
 * Carries out the document's commands by forwarding them to the record session and turning its
 * answers into what callers expect. New and open prepare a record outside the session, move it in
 * and then reset the view. Edits come back from the session as a hint that is reduced here to 1 or
 * 0, so refreshing the views is left to the caller. The menu commands on the target and reference
 * files send kHintAll themselves, and only when the session reports success.
 */
#include "app/kelmu_doc.h"

#include "acquisition/wave_ad.h"
#include "ae/ae_record_link.h"
#include "core/path_dialogs.h"
#include "formats/reader_kit.h"
#include "formats/registry.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/scroll_view.h"
#include "platform/status.h"
#include "resources/ids.h"
#include "wave/wave_data.h"

namespace {
constexpr char kRecordDialogTitle[] = "Load reference waveform";
constexpr char kTargetFilter[] = "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt||";
constexpr char kReferenceFilter[] = "Waveform file(*.sg2;*.dat;*.txt)|*.sg2;*.dat;*.txt|";
constexpr char kAdcDialogTitle[] = "Load cinfiger file for A/D device";
constexpr char kAdcFilter[] = "Configer file(*.adc)|*.adc||";
} // namespace

CKelmuDoc::CKelmuDoc() {
    MapRecordCommands();
}

CKelmuDoc::~CKelmuDoc() = default;

void CKelmuDoc::MapRecordCommands() {
    Map().On(ids::kOpenTarget, [this] { OnOpenTarget(); });
    Map().On(ids::kOpenReference, [this] { OnOpenReference(); });
    Map().On(ids::kSwapTargetReference, [this] { OnSwapTargetReference(); });
    Map().OnUpdate(ids::kSwapTargetReference, [this](platform::CmdUI& ui) { OnUpdateSwap(ui); });
    Map().On(ids::kSeparateComponents, [this] { OnSeparateComponents(); });
    // One record per component needs three traces at least.
    Map().OnUpdate(ids::kSeparateComponents, [this](platform::CmdUI& ui) { ui.Enable(GetTraceCount() >= 3); });
}

std::string OpenFailureText(const std::string& path, const std::string& reason) {
    // For the path a.sg2, an empty reason gives "cannot read a.sg2", "bad header" gives "a.sg2:
    // bad header", and "cannot open a.sg2" is returned unchanged because it already contains the
    // path.
    if (reason.empty())
        return "cannot read " + path;
    return reason.find(path) != std::string::npos ? reason : path + ": " + reason;
}

bool CKelmuDoc::OnNewDocument() {
    if (!SessionDocument::OnNewDocument())
        return false;
    const std::string config = AskOpenFileName(kAdcDialogTitle, kAdcFilter);
    // The record below is handed a plain pointer to this locator and then moves into the session,
    // so the locator is a member: a local would be gone when this function returns while the
    // record lives on. GetLocator() must not be null here, since it is dereferenced.
    acquisitionLocator_ = std::make_unique<AEHypoLocator>(*GetLocator());
    auto record = std::make_unique<QZ_WaveAD>(acquisitionLocator_.get());
    if (!config.empty())
        record->LoadConfig(config);
    platform::SetStatusText("Initializing A/D system, it may take several minutes. Wait!!!", 0);
    {
        // The block ends the wait cursor before the ready text is set, and an early exit by
        // exception would restore it too.
        platform::ScopedWaitCursor wait;
        record->OpenDevice(0);
        platform::SetStatusText(record->GetSourceName(), 1);
        record->PrepareAcquisition(1);
        SetWaveData(std::move(record));
        ResetView();
    }
    platform::SetStatusText("A/D system (simulation) ready for aquisition!", 0);
    return true;
}

bool CKelmuDoc::OnOpenDocument(const std::string& path) {
    Session().SetWaveData(nullptr);
    // The reader's report is held here and shown once, in the one message of a failed open.
    OpenedRecord opened;
    {
        // The sink is declared after the collector, so it is destroyed first and never outlasts
        // the object it was given. The block closes before any message box below, while the result
        // lives outside it and keeps the error text for that message.
        ReportCollector held;
        ScopedReportSink installed(held);
        opened = OpenRecordFile(path);
    }
    if (!opened.record) {
        platform::MessageBox(OpenFailureText(path, opened.error));
        return false;
    }
    // A file can read without error and still hold no traces. It is refused like a failed read:
    // the record is freed on return and the session keeps the null target set at the top.
    if (opened.record->GetTraceCount() < 1) {
        platform::MessageBox("no traces in " + path);
        return false;
    }
    Session().SetWaveData(std::move(opened.record));
    ResetView();
    return true;
}

void CKelmuDoc::SetWaveData(std::unique_ptr<QZ_WaveData> record) {
    Session().SetWaveData(std::move(record));
}

void CKelmuDoc::SetReference(std::unique_ptr<QZ_WaveData> record) {
    Session().SetReference(std::move(record));
}

bool CKelmuDoc::OnSaveDocument(const std::string& path) {
    return Session().SaveDocument(path);
}

int CKelmuDoc::SaveWaveAs(const std::string& path, int variant, int firstSample, int sampleCount) {
    // A failed save returns before the flag is touched, so unsaved changes stay marked as such.
    if (!Session().SaveWaveAs(path, variant, firstSample, sampleCount))
        return 0;
    SetModifiedFlag(false);
    return 1;
}

int CKelmuDoc::StepRecord(int step, int action) {
    return Session().StepRecord(step, action) != kHintNone ? 1 : 0;
}

int CKelmuDoc::AddTracesFromFile(const std::string& path, std::int64_t first, std::int64_t last) {
    return Session().AddTracesFromFile(path, first, last) != kHintNone ? 1 : 0;
}

int CKelmuDoc::AddFileTraces(const std::string& path, int first, int last) {
    return Session().AddFileTraces(path, first, last) != kHintNone ? 1 : 0;
}

int CKelmuDoc::AddTrace(int a, int b, float factor, int mode) {
    return Session().AddTrace(a, b, factor, mode) != kHintNone ? 1 : 0;
}

int CKelmuDoc::PasteTrace(const QZ_WaveTrace* trace, int pos, bool after) {
    return Session().PasteTrace(trace, pos, after) != kHintNone ? 1 : 0;
}

int CKelmuDoc::RemoveTrace(int i) {
    // The count is taken after the removal, so removing one of 3 traces returns 2.
    return Session().RemoveTrace(i) != kHintNone ? GetTraceCount() : 0;
}

int CKelmuDoc::RemoveDc(std::int64_t first, std::int64_t last, bool all) {
    return Session().RemoveDc(first, last, all) != kHintNone ? 1 : 0;
}

int CKelmuDoc::Smooth(std::int64_t first, std::int64_t last, bool all, int width) {
    return Session().Smooth(first, last, all, width) != kHintNone ? 1 : 0;
}

// The session's hint is dropped, so a caller cannot tell from here whether anything changed.
void CKelmuDoc::SortTraces(bool byPick) {
    (void)Session().SortTraces(byPick);
}

int CKelmuDoc::LoadEvent(int n) {
    return Session().LoadEvent(n) != kHintNone ? 1 : 0;
}

void CKelmuDoc::OnOpenTarget() {
    const std::string name = AskOpenFileName(kRecordDialogTitle, kTargetFilter);
    // A cancelled dialog gives an empty name and stops the test before the session is asked, so
    // the target in place is not touched and no view is redrawn.
    if (!name.empty() && Session().OpenTarget(name))
        UpdateViews(kHintAll);
}

void CKelmuDoc::OnOpenReference() {
    const std::string name = AskOpenFileName(kRecordDialogTitle, kReferenceFilter);
    if (!name.empty() && Session().OpenReference(name))
        UpdateViews(kHintAll);
}

void CKelmuDoc::OnSwapTargetReference() {
    if (Session().SwapTargetReference())
        UpdateViews(kHintAll);
}

void CKelmuDoc::OnUpdateSwap(platform::CmdUI& ui) const {
    // Only the reference is tested for the menu state; whether an exchange really took place is
    // decided by the session's answer in OnSwapTargetReference.
    ui.Enable(GetReference() != nullptr);
}

int CKelmuDoc::FilterTrace(int i) {
    return Session().FilterTrace(i) != kHintNone ? 1 : 0;
}

void CKelmuDoc::ComputeWavelet() {
    platform::ScopedWaitCursor wait;
    Session().ComputeWavelet();
}

int CKelmuDoc::SemblanceScan(int first, int last, float step, float maximum, float minimum, float timeStep,
                             float window, QZ_WaveData* out, int scattered) {
    // The cursor object lives until the function returns, and the returned value is computed
    // before it is destroyed, so the whole scan is covered.
    platform::ScopedWaitCursor wait;
    return Session().SemblanceScan(first, last, step, maximum, minimum, timeStep, window, out, scattered);
}

void CKelmuDoc::OnSeparateComponents() {
    // The range expression is evaluated once, so the session has finished and returned its names
    // before the first file opens. An empty list opens nothing, and without an application object
    // the names are passed over.
    for (const std::string& name : Session().SeparateComponents())
        if (platform::App* app = platform::App::Instance())
            app->OpenDocumentFile(name);
}

int CKelmuDoc::ExportEventsSeg2(const std::string& prefix, int unused, float shift) {
    platform::ScopedWaitCursor wait;
    return Session().ExportEventsSeg2(prefix, unused, shift);
}

int CKelmuDoc::ExportEventsText(const std::string& prefix, int kind) {
    platform::ScopedWaitCursor wait;
    return Session().ExportEventsText(prefix, kind);
}

int CKelmuDoc::WriteEventTimeList(const std::string& path) {
    return Session().WriteEventTimeList(path);
}
