/*
 * Draws the record's traces on a plot page through DrawTraces, fetching the data, colours,
 * reference, order and show flags from the document at each repaint instead of storing them in the
 * view.
 */
#include "app/interim_waves.h"

#include "app/kelmu_doc.h"
#include "platform/dc.h"
#include "resources/ids.h"
#include "wave/record_draw.h"
#include "wave/wave_data.h"

CInterimWavesView::CInterimWavesView() {
    m_hintMask = kHintWaves;
    m_marginX = 1500;
    m_marginY = -500;
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCopyEmf, [this] { CopyEmf(); });
}

// Null also when the attached document is of another type, which Draw treats as nothing to draw.
CKelmuDoc* CInterimWavesView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void CInterimWavesView::Draw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData() || !doc->GetColorRankTable())
        return;
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    DrawTraces(*doc->GetWaveData(), dc, m_marginX, m_marginY, *doc->GetColorRankTable(), false,
               doc->GetReference(), doc->GetDisplayOrder(), doc->GetShowFlags());
}
