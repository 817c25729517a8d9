#pragma once
// The waveform window while its panes are being built: a frame whose one plot view draws the record's
// traces. It takes the place the waveform frame takes (nine tenths of the main window's client area
// at (5, 5), maximised).

#include "platform/qt/doc_template.h"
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

class CInterimWaveFrame : public platform::ChildFrame {
    Q_OBJECT

public:
    void PreCreateWindow(const QRect& client, platform::FrameCreate& create) override;
};
