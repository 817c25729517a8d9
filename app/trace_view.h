#pragma once
// The trace pane at the top of the waveform window's right column: the whole selected trace across
// the pane, the window of samples the "Wave" page shows inverted on it, and the span of samples the
// "PS" page analyses between two red marks. Dragging an edge or the body of the window, or a click,
// re-places the shown window; the release hands it to the record's display settings and the "Wave"
// page zooms to it. Its context menu is the "TRACE" pop-up, whose commands act on the selected trace
// (Integration and Differentiation on every trace). The pane never scrolls.
//
// The window is rebuilt from the display settings at every paint; a drag changes only the pane's
// copy until the release writes it back. The inverted window is overlay state, drawn anew at each
// paint; the last one inverted on the screen is kept once for every trace pane of the program.
//
// The particle-motion window's three-component strip builds on it: SampleAt, InvertWindow with
// DrawInvertedWindow in its overlay, the grab distance, the drag rules (DragTo) and the cursor choice
// (CursorIndexAt) are the strip's too.

#include "platform/qt/scroll_view.h"
#include "session/view_hint.h"

#include <cstdint>
#include <string>

class CKelmuDoc;
class QZ_WaveTrace;

class CTraceView : public platform::ScrollView {
    Q_OBJECT

public:
    // The window a trace pane last inverted on the screen, shared by every trace pane.
    struct InvertedWindow {
        bool shown = false;
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    CTraceView();
    ~CTraceView() override;
    CKelmuDoc* GetDocument() const;

    int m_dragMode = 0;   // 0 none, 1 the first sample, 2 the last sample, 3 the whole window
    int m_lastSample = 0; // sample under the mouse at the press or the last drag step
    std::int64_t m_windowFirst = 0;
    std::int64_t m_windowLast = 0;
    std::int64_t m_grabDistance = 2; // samples within which a press grabs an edge
    std::int64_t m_sampleCount = 0;  // samples drawn across the pane
    double m_xScale = 0.0;           // logical units per sample

    // Scroll sizes of 100 x 100 (0.01 mm): the pane never scrolls.
    void OnInitialUpdate() override;
    // Repaints on hint 0 and on kHintTrace.
    void OnUpdate(platform::View* sender, long hint) override;
    void OnDraw(platform::DC& dc) override;

    // The sample of the selected trace under logical x: x / x scale, truncated; -1 without a selected
    // trace, a scale, or when the index is negative or above the trace's sample count. time, when
    // given, gets index x sample interval.
    std::int64_t SampleAt(int x, double* time = nullptr) const;
    // The marked window inverted over the whole pane: with erase set the window inverted before goes
    // first (the pane is painted anew), then the current one is recorded and shown.
    void InvertWindow(bool erase);
    static InvertedWindow LastInvertedWindow();

    // The cursor entry for sample s without a drag: 1 near the first sample, 2 near the last, 3 inside
    // the window, else 0.
    int CursorIndexAt(std::int64_t s) const;
    // One drag step to sample s: mode 1 moves the first sample (not below 0), mode 2 the last (not past
    // the last drawn sample), mode 3 both by s - last sample, kept inside the drawn samples.
    void DragTo(std::int64_t s);
    // How far a released window's first sample moves to land on the nearest multiple of the step (10
    // for a trace of at most 1000 samples, else 100; a remainder of half the step rounds up).
    static std::int64_t RoundingShift(std::int64_t first, std::int64_t traceSamples);

    ContextPopup GetContextPopup() const override;

protected:
    void OnDrawOverlay(platform::DC& dc) override;
    void OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnMouseMove(platform::Point p, Qt::MouseButtons buttons) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // The selected trace of the document; null without one.
    QZ_WaveTrace* SelectedTrace() const;
    // Every view of the document updated with the hint; nothing for kHintNone.
    void Hint(ViewUpdateHint hint);
    void SetStatus(const std::string& text, int pane);
    void SetCursorIndex(int index);
    // The pane becomes its frame's active view, so that its commands come to it first.
    void Activate();
    // The marked window inverted over the pane's height, recorded as the last one inverted; nothing
    // unless the paint's drawing asked for it (InvertWindow).
    void DrawInvertedWindow(platform::DC& dc);

    bool m_invertPending = false; // the drawing asked for the window: the overlay inverts it
    int m_paneHeight = 0;         // the pane's height in logical units at the last drawing

private:
    void RegisterCommands();
};
