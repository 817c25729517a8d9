#pragma once
// The "2Dary" page of the waveform window: the record's traces as a sensor array of 26 columns, each
// node coloured by the document's colour-rank table from its sample at the animation position, as
// squares or (fine mode) rank-contoured triangles, with the legend bar beside it. A timer steps the
// animation; the palettes of the table are switched here; "Save as LEM" writes the selected sample
// window of the whole array as a grid file of one page per sample.

#include "plot/ui/qz_view.h"

#include <QTimer>

#include <memory>

class CKelmuDoc;
class QMenu;

class C2DaryView : public QZ_View {
    Q_OBJECT

public:
    C2DaryView();
    ~C2DaryView() override;
    CKelmuDoc* GetDocument() const;

    int m_timerId = 0;    // the animation timer's id once Play started it; never cleared
    int m_columns = 26;   // set at every drawing
    int m_rows = 0;       // trace count / 26, set at every drawing
    int m_cellSize = 384; // 0.01 mm, set at every drawing
    int m_fineMode = 0;   // 0 squares, else rank triangles

    // Fine mode off, the page's margins and extent, the document's animation step 4.
    void OnInitialUpdate() override;
    // Hint 0 or one with the 2-D array bit repaints.
    void OnUpdate(platform::View* sender, long hint) override;
    // The drawing itself: the page keeps no cached picture.
    void OnDraw(platform::DC& dc) override;
    void Draw(platform::DC& dc) override;

    // Window timers by id: SetTimer (re)starts timer id and answers the id; the timer goes with the view.
    int SetTimer(int id, int ms);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    // One animation step: the page repainted at once, the position one step on, the page repainted
    // again, the three-trace pane told.
    virtual void OnTimer(int id);

    // The pop-up of menu 535 a right click at client x shows: "2DARRAY" left of 150 pixels, else
    // "PALETTE"; and that pop-up as a menu with its items' states (built, not shown).
    static int ContextPopupIndex(int clientX);
    std::unique_ptr<QMenu> BuildContextMenu(int clientX) const;

protected:
    // Printing as the framework prints, without the plot views' page preparation.
    bool OnPreparePrinting(platform::PrintInfo& info) override;
    void OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    void OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterCommands();
    // The document's animation: a step of the direction, then hint 0x90 to this page and the
    // three-trace pane.
    void Step(int direction, int step);
    // Palette i of the rank table (0 .. 3), repainted only when it changes.
    void ChoosePalette(int index);
    void LoadPaletteFile();
    void SaveAsLem();
    // Repaints the page at once.
    void RepaintNow();

    std::unique_ptr<QTimer> timer_;
};
