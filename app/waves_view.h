#pragma once
// The "Wave" page of the waveform window: every shown trace of the document's record, a sample
// window on the selected trace (shown inverted), mouse picks and readouts, the context menu by the
// cursor's region and the auto-loading timer that steps through a series of records.

#include "plot/ui/qz_view.h"
#include "session/view_hint.h"

#include <cstdint>
#include <string>
#include <vector>

class CKelmuDoc;
class RecordSession;
struct WaveDisplay;

class CWavesView : public QZ_View {
    Q_OBJECT

public:
    CWavesView();
    ~CWavesView() override;
    CKelmuDoc* GetDocument() const;

    int m_autoTimer = 0;  // id of the auto-loading timer, 0 while off
    int m_actionMode = 0; // 3: every record the timer loads is located
    int m_drawnCount = 0; // rows of the drawn-trace table filled by the last drawing
    WaveDisplay* m_display = nullptr;
    int m_surfaceMode = 0; // 1: each row shifted right by row x spacing x 0.7
    int m_autoSave = 0;
    int m_dragMode = 0; // 0 none, 1 first sample, 2 last sample, 3 the whole window
    int m_lastSample = 0;
    int m_cursorRegion = 0; // 0 elsewhere, 1 on the selected trace, 2 left of a row, 3 right of it
    std::int64_t m_windowFirst = 0;
    std::int64_t m_windowLast = 0;
    std::int64_t m_grabDistance = 2;
    std::string m_runChannels = "16,17,18,19,20,21,22,23,24,25,8,28";
    int m_runNumber = 1;
    int m_topOffset = 0;
    int m_bottomOffset = 0;
    platform::Point m_pressPoint;

    void Draw(platform::DC& dc) override;
    void OnInitialUpdate() override;
    void OnUpdate(platform::View* sender, long hint) override;
    void OnDraw(platform::DC& dc) override;

    // The trace drawn at logical height y, or -1; with the out arguments also the time and the
    // amplitude of the sample under x (-1 when x is outside that trace's samples).
    int HitTestTrace(int x, int y, double* time = nullptr, float* amplitude = nullptr);
    // The sample window's rectangle on the selected trace's row (logical); false when not drawn.
    // Repairs the window when it no longer fits the shown samples.
    bool WindowRect(platform::Rect* rect);
    // Inverts the window's rectangle, stores the absolute window in the display settings and tells
    // the comparison pane.
    void InvertWindow(platform::DC& dc);
    // Pane 0 says how many of the record's samples the window shows, when it shows fewer than all.
    void ShowShownSamples();
    void UpdateExtents();

    // The framework's timers; the auto-loading timer's id is noted in m_autoTimer (0 while off).
    int SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    // Timer 1: one step of auto-loading.
    void OnTimer(int id) override;

    // The pop-up of menu 535 the cursor region chooses: "TRACE", "PROP", "Graph2" or "OPTION".
    std::string ContextPopupName() const;
    int ContextPopupIndex() const;
    ContextPopup GetContextPopup() const override;

    // RecordSession::AutoPickup and LocateEvent (with the view's auto-save flag), their hints sent.
    void AutoPickup();
    void LocateEvent();
    // RecordSession::AutoMarkSeries (command 33590 both classes, 33842 noise, 33844 VM) and
    // RenameShootingRun (the view's run list and number) under the long-loop guard, the page repainted
    // after each file. The number of files renamed.
    int AutoMarkSeries(int command);
    int RenameShootingRun();
    // The sorting order flag that every waveform window shares: set, the next Sorting sorts by pick.
    static bool SortByPickNext();
    static void SetSortByPickNext(bool on);

    void OnLButtonDown(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnLButtonUp(platform::Point p, Qt::KeyboardModifiers modifiers) override;
    void OnMouseMove(platform::Point p, Qt::MouseButtons buttons) override;

    // Files dropped on the view: "Create New Trace Section" preset with S 0, trace #1 1 and trace #2
    // 9999 (the file's last trace); unless it is cancelled, traces #1 .. #2 of each file are appended
    // to the record, each file read counting one edit, and the views are sent 265.
    void OnDropFiles(const std::vector<std::string>& files);

    // The marker of the last Shift-pick until the next repaint (logical points of its strokes).
    bool HasPickMarker() const { return m_hasMarker; }

protected:
    void OnDrawOverlay(platform::DC& dc) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RegisterCommands();
    void RegisterDisplayCommands();
    void RegisterTraceCommands();
    void RegisterSeriesCommands();
    void RegisterDialogCommands();
    // The document's record session; null without a document.
    RecordSession* Session() const;
    // The session for a command that loads another record over the target: first, with unsaved
    // edits, the document's question (Yes saves, No drops them). Null without a document, for
    // Cancel or a failed save.
    RecordSession* SessionForLoad() const;
    // The record's AE locator; null for a record that is not an AE record or has none.
    class AELocator* Locator() const;
    // Redraws the page (the cached one too) without an update of the other views.
    void Repaint();
    // Every view of the document updated with the hint; nothing for kHintNone.
    void Hint(ViewUpdateHint hint);
    // The absolute sample window: shown start + window first .. shown start + window last.
    std::int64_t SelectionFirst() const;
    std::int64_t SelectionLast() const;
    void CopySelectedTrace();
    void RemoveSelectedTrace();
    void PasteClipboardTrace(bool after);
    void ResampleToFile(int factor);
    void MaskShootingTrace();
    void TransformAeHypo();

    std::int64_t SampleOffset(int x) const;
    std::int64_t ShownCount() const;
    void SetStatus(const std::string& text, int pane);
    void SetCursorIndex(int index);
    void StoreWindow();

    bool m_hasMarker = false;
    platform::Point m_markerTop, m_markerBottom, m_markerEnd;
    bool inPaint_ = false;
};
