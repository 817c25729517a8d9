#include "app/interim_waves.h"

#include "app/kelmu_doc.h"
#include "platform/dc.h"
#include "wave/record_draw.h"
#include "wave/wave_data.h"

CKelmuDoc* CInterimWavesView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void CInterimWavesView::OnUpdate(platform::View*, long hint) {
    if (HintReaches(hint, kHintWaves))
        update();
}

void CInterimWavesView::OnPrepareDC(platform::DC& dc) {
    dc.SetMapMode(platform::MapMode::HiMetric);
    dc.SetBkMode(platform::BackgroundMode::Transparent);
    platform::Font font;
    font.height = -250;
    dc.SelectFont(font);
}

void CInterimWavesView::OnDraw(platform::DC& dc) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData() || !doc->GetColorRankTable())
        return;
    DrawTraces(*doc->GetWaveData(), dc, 1500, -500, *doc->GetColorRankTable(), false, doc->GetReference(),
               doc->GetDisplayOrder(), doc->GetShowFlags());
}

void CInterimWaveFrame::PreCreateWindow(const QRect& client, platform::FrameCreate& create) {
    create.rect = QRect(5, 5, client.width() * 9 / 10, client.height() * 9 / 10);
    create.maximized = true;
}
