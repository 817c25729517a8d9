#pragma once
// The waveform window while its panes are being built: a frame whose one view draws the record's
// traces. It takes the place the waveform frame takes (nine tenths of the main window's client area
// at (5, 5), maximised).

#include "platform/qt/doc_template.h"

class CKelmuDoc;

class CInterimWavesView : public platform::View {
    Q_OBJECT

public:
    CKelmuDoc* GetDocument() const;
    void OnUpdate(platform::View* sender, long hint) override;
    // 0.01 mm with y up.
    void OnPrepareDC(platform::DC& dc) override;
    // The record's traces from (1500, -500).
    void OnDraw(platform::DC& dc) override;
};

class CInterimWaveFrame : public platform::ChildFrame {
    Q_OBJECT

public:
    void PreCreateWindow(const QRect& client, platform::FrameCreate& create) override;
};
