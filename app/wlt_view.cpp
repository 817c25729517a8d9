/*
 * Renders the wavelet result held by the document as a scrollable page and writes it out as a
 * waveform record. An update hint that concerns wavelets sets the scroll extent first, then
 * rebuilds the cached picture and invalidates the widget. Drawing and saving both pass through
 * HasWaveletResult, so neither dereferences a missing document or wavelet.
 */
#include "app/wlt_view.h"

#include "app/kelmu_doc.h"
#include "core/path_dialogs.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "session/spectrum_analysis.h"
#include "session/view_hint.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"
#include "wave/wavelet.h"

namespace {

constexpr char kSaveTitle[] = "Save WLT to SEG2 file";
constexpr char kSaveFilter[] = "SEG2 File(*.sg2)|*.sg2";

} // namespace

CWLTView::CWLTView() {
    setObjectName(QStringLiteral("CWLTView"));
    m_hintMask = kHintWavelet;
    m_marginX = 2000;
    // HiMetric y grows upward, so the negative margin puts the plot 5 mm below the top edge.
    m_marginY = -500;
    Map().On(ids::kSaveWaveletSeg2, [this] { OnSaveWaveletSeg2(); });
    Map().OnUpdate(ids::kSaveWaveletSeg2, [this](platform::CmdUI& ui) { ui.Enable(HasWaveletResult()); });
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { CopyEmf(); });
    Map().On(ids::kChooseFont, [this] { ChooseFont(); });
}

CWLTView::~CWLTView() = default;

CKelmuDoc* CWLTView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

platform::View::ContextPopup CWLTView::GetContextPopup() const {
    return {ids::kContextMenu, ids::kPopupWlt};
}

bool CWLTView::HasWaveletResult() const {
    const CKelmuDoc* doc = GetDocument();
    const QZ_Wavelet* w = doc ? doc->GetWavelet() : nullptr;
    return w && w->HasResult();
}

void CWLTView::OnUpdate(platform::View*, long hint) {
    if (!HintReaches(hint, kHintWavelet))
        return;
    // The default 14000 x 15000 plot gives 20000 x 22000, or 200 x 220 mm. The first 2000 repeats
    // m_marginX, so change both together.
    m_extent = {m_plotWidth + 2000 + 4000, m_plotHeight + 7000};
    SetScrollSizes(platform::MapMode::HiMetric, m_extent);
    UpdateScreenDib();
    Invalidate();
}

void CWLTView::Draw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || width() < 10 || !HasWaveletResult())
        return;
    doc->GetWavelet()->DrawScalogram(dc, m_marginX, m_marginY, *doc->GetWaveletSettings(), true);
}

void CWLTView::OnSaveWaveletSeg2() {
    CKelmuDoc* doc = GetDocument();
    const QZ_WaveTrace* t = doc ? doc->GetSelectedTrace() : nullptr;
    // A result alone enables the command, but the record also needs the selected trace's header,
    // so both are tested before the dialog opens.
    if (!t || !HasWaveletResult())
        return;
    const std::string name = AskSaveFileName(kSaveTitle, kSaveFilter, static_cast<QWidget*>(this));
    if (name.empty())
        return;
    if (std::unique_ptr<QZ_WaveData> record = WaveletRecord(*doc->GetWavelet(), t->GetHeader()))
        record->SaveTo(name);
}
