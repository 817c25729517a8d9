#pragma once
// The "Wave" page of the waveform window until the waveform view lands: a plot view that draws the
// record's traces.

#include "plot/ui/qz_view.h"

class CKelmuDoc;

class CInterimWavesView : public QZ_View {
    Q_OBJECT

public:
    // Answers the waveform hint; the traces start at (1500, -500).
    CInterimWavesView();
    CKelmuDoc* GetDocument() const;
    // The record's traces in page units.
    void Draw(platform::DC& dc) override;
};
